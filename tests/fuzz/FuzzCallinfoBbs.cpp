// Fuzz target: any bytes as CALLINFO.BBS, read by the WC reader.
#include "tests/fuzz/FuzzDropFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReadDropFile({"WC", "CALLINFO.BBS", true}, data, size);
    return 0;
}
