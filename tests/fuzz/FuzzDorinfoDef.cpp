// Fuzz target: any bytes as DORINFO1.DEF, read by the RBBS reader.
#include "tests/fuzz/FuzzDropFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadDropFile({"RBBS", "DORINFO1.DEF", true}, data, size);
    return 0;
}
