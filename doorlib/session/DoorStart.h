// Start-up of a door session and the exit handler that ends every run.
#pragma once

// Multitasker, exit handler, configuration and drop file, IRQ parameter, port, session
// clock, session window and status bar. May halt (set-up errors).
void DoorStart();

// Runs once, last, at every end of the program through the exit chain: colour reset
// (also to the caller), port closed, status bar rows cleared.
void DoorExitHandler();
