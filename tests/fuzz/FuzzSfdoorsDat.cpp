// Fuzz target: any bytes as SFDOORS.DAT, read by the SF reader.
#include "tests/fuzz/FuzzDropFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadDropFile({"SF", "SFDOORS.DAT", false}, data, size);
    return 0;
}
