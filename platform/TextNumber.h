// Numbers written in texts, as the door's set-up files and command line write them. Here
// rather than in the library, so the host reads the command line's IRQ by the same rule
// as the door.
#pragma once

#include <cstdint>

#include "platform/Text.h"

// The whole text as a signed 32-bit number: leading blanks skipped, optional sign,
// decimal digits or "$" and hex digits. False (and 0) when the text does not convert in
// full or the value does not fit.
bool TextToNumber(const Text& s, int32_t* value);
