// The checks DoorStart makes on the session ReadConfig read, before it opens the port.
// Each halts with the door's message; doorinfo makes them too, to stop where the door does.
#pragma once

// Parameter 2, "/L" or a non-standard IRQ, into IrqOverride; halts on an IRQ out of range.
void TakeIrqParameter();

// Halts when the session is local (no port, or no rate) and keyboard is false: no key can
// ever come from the local keyboard.
void RequireKeyboardForLocalSession(bool keyboard);

// Whether a key can still come from the local keyboard.
bool LocalKeyboardThere();
