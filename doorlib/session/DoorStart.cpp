// Placeholder until the start-up lands.
#include "doorlib/session/DoorStart.h"

void DoorStart() {}
void DoorExitHandler() {}
