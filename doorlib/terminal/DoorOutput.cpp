// Placeholder until the output layer lands.
#include "doorlib/terminal/DoorOutput.h"

void DoorWrite(Text) {}
void DoorWriteLn(Text) {}
void DoorSetColor(int16_t, int16_t) {}
void DoorClearScreen() {}
void DoorGotoXY(int16_t, int16_t) {}
void DoorBeep() {}
int16_t DoorForeground() { return 7; }
int16_t DoorBackground() { return 0; }
Text AnsiColorString(int16_t) { return Text(); }
void LocalWrite(const Text&) {}
void RemoteWrite(const Text&) {}
void LocalSetColor(int16_t, int16_t) {}
