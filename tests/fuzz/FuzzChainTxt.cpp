// Fuzz target: any bytes as CHAIN.TXT, read by the WWIV reader.
#include "tests/fuzz/FuzzDropFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadDropFile({"WWIV", "CHAIN.TXT", false}, data, size);
    return 0;
}
