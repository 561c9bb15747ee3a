// The body every text drop-file target shares: a configuration file of the BBS type, the
// input as its drop file, ReadConfig, and what must hold whichever way it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace fuzz {

struct DropFormat {
    const char* keyword;   // line 1 of the configuration file
    const char* fileName;  // the drop file
    // ComPort comes from one character of a line ("COM2:"), so it is 0 to 9.
    bool portFromCharacter;
};

inline void ReadDropFile(const DropFormat& format, const uint8_t* data, size_t size) {
    Begin({"BECKON.CFG"});
    AddFile("BECKON.CFG", std::string(format.keyword) + "\r\nC:\\NODE1\r\n\r\n\r\n0\r\n");
    AddFile(format.fileName, std::string(reinterpret_cast<const char*>(data), size));
    int exitCode = -1;
    if (RunUntilHalt(ReadConfig, &exitCode)) {
        FUZZ_CHECK(Console().empty(), "a drop file that reads leaves the console quiet");
        FUZZ_CHECK(OpenHandles() == 0, "the drop file is closed after reading");
        if (format.portFromCharacter) {
            FUZZ_CHECK(SessionInfo.ComPort >= 0 && SessionInfo.ComPort <= 9,
                       "a port from one character is a digit");
        }
    } else {
        FUZZ_CHECK(exitCode == 0, "set-up errors end with exit code 0");
        FUZZ_CHECK(IsHaltMessage(Console()), "a halt says why in the set-up message form");
    }
    FUZZ_CHECK(SessionInfo.DropPath == Text("C:\\NODE1\\"), "the drop path is the configured one");
}

}  // namespace fuzz
