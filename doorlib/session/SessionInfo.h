// SessionInfo: the one record of the caller's session, with the fixed start values the
// door library begins every run with.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Text.h"

struct SessionTime {
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
};

struct SessionRecord {
    Text UserName;
    Text FirstName;
    Text DoorTitle;
    Text UserCity;
    Text UserPhone;
    bool AnsiEnabled = true;
    int16_t SecurityLevel = 0;
    int32_t BaudRate = 0;
    int16_t MinutesAllowed = 60;
    Text ConfigLine3;
    Text ConfigLine4;
    int32_t LockedBaud = 0;
    Text DropPath;
    Text UserAlias;
    bool ErrorCorrecting = false;
    int16_t NodeNumber = 1;
    int16_t IrqOverride = 0;
    bool StatusBarEnabled = true;
    bool StatusHelpShown = false;
    uint16_t VideoSegment = 0xB800;
    bool CtsFlowControl = true;
    bool XonXoffEnabled = true;
    // Written only by the UART interrupt handler, which may run on another thread.
    std::atomic<bool> XoffReceived{false};
    bool InChat = false;
    int16_t ComPort = 0;
    SessionTime SessionStart;
    int16_t MultitaskerKind = 0;
};

extern SessionRecord SessionInfo;
