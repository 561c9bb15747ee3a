// The one place the door waits: the next key from either side, with the session's
// watchdogs (carrier, inactivity, time limit); and the session clock.
#pragma once

#include <cstdint>

// The next key from the sysop or the caller; ends the door on carrier loss, three idle
// minutes or the time limit. Sysop command keys are carried out meanwhile.
uint8_t DoorReadKey();

// Which side a key came from: the sysop's keyboard or the caller's line.
enum class KeySource : uint8_t { Local, Remote };
// DoorReadKey that also tells where the key came from (chat puts it in that side's half).
uint8_t DoorReadKeyFrom(KeySource* source);

// Time of day as seconds since midnight (0-86399).
int32_t ClockSeconds();
// Seconds from an earlier ClockSeconds reading to a later one, one midnight allowed.
int32_t ElapsedSeconds(int32_t earlier, int32_t later);
// Whole minutes since the session began.
int16_t MinutesOnline();
// MinutesAllowed less MinutesOnline, 16-bit; 0 or less when the time is up.
int16_t MinutesLeft();
