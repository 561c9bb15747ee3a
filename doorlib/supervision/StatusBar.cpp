// Placeholder until the status bar lands.
#include "doorlib/supervision/StatusBar.h"

void DrawStatusBar(bool) {}
void HideCursor() {}
void RestoreCursor() {}
