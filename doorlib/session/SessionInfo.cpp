// The session record itself, as the door library starts with it.
#include "doorlib/session/SessionInfo.h"

SessionRecord SessionInfo;
