// Fuzz target: any bytes as TRIBBS.SYS, read by the TRIBBS reader.
#include "tests/fuzz/FuzzDropFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadDropFile({"TRIBBS", "TRIBBS.SYS", false}, data, size);
    return 0;
}
