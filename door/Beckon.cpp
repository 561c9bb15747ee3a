// Placeholder until the door program lands.
#include "door/Beckon.h"

#include "platform/Dos.h"

void BeckonMain() { pc::DosHalt(0); }
