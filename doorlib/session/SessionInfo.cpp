#include "doorlib/session/SessionInfo.h"

SessionRecord SessionInfo;
