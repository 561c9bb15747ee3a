// Placeholder until the drop-file readers land.
#include "doorlib/session/DropFileReaders.h"

void ReadDoorSys() {}
void ReadDorinfoDef() {}
void ReadCallinfoBbs() {}
void ReadSfdoorsDat() {}
void ReadChainTxt() {}
void ReadTribbsSys() {}
void ReadPcboardSys() {}
