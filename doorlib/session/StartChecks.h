// The checks DoorStart makes on the session ReadConfig read, before it opens the port.
// Each halts with the door's message; doorinfo makes them too, to stop where the door does.
#pragma once

// Parameter 2, "/L" or a non-standard IRQ, into IrqOverride; halts on an IRQ out of range.
void TakeIrqParameter();

// Halts when the session is local (no port, or no rate) and keyboardThere says no key can
// ever come from the local keyboard. keyboardThere is asked only for a local session: asking polls
// the keyboard, which a remote session's start must not (it would take the sysop's console before
// its time).
void RequireKeyboardForLocalSession(bool (*keyboardThere)());

// Whether a key can still come from the local keyboard.
bool LocalKeyboardThere();
