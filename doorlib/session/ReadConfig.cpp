// Placeholder until the configuration reader lands.
#include "doorlib/session/ReadConfig.h"

#include "platform/Dos.h"

void ReadConfig() {}
void LocalLogon() {}
void HaltWithMessage(std::initializer_list<Text>) { pc::DosHalt(0); }
bool FileExists(const Text&) { return false; }
Text UpperCase(Text s) { return s; }
void TrimBlanks(Text&) {}
bool TextToNumber(const Text&, int32_t* value) { *value = 0; return false; }
