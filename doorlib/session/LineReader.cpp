// Placeholder until the line reader lands.
#include "doorlib/session/LineReader.h"

bool LineReader::Open(const Text&) { return false; }
Text LineReader::ReadLineText() { return Text(); }
int32_t LineReader::ReadLineNumber() { return 0; }
void LineReader::SkipLine() {}
void LineReader::Close() {}
int LineReader::PeekByte() { return -1; }
void LineReader::TakeByte() {}
bool LineReader::Fill() { return false; }
