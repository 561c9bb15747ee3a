// Fuzz target: any bytes as DOOR.SYS, read by the GAP reader.
#include "tests/fuzz/FuzzDropFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadDropFile({"GAP", "DOOR.SYS", true}, data, size);
    return 0;
}
