// Fuzz target: PCBOARD.SYS with USERS. The first two bytes of the input give the length
// of PCBOARD.SYS (little-endian, cut to what follows); the bytes after it are USERS. The
// outcome is checked against the records themselves: which reads must fail, and the
// fields a successful read must give.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

constexpr size_t kPcboardRecord = 128;
constexpr size_t kUsersRecord = 400;

uint8_t At(const std::string& s, size_t i) {
    return static_cast<uint8_t>(s[i]);
}

Text Trimmed(const std::string& s, size_t offset, size_t width) {
    Text t(std::string_view(s).substr(offset, width));
    TrimBlanks(t);
    return t;
}

// SessionInfo's caller fields are as they start: a failed read stores none of them.
bool CallerFieldsUntouched() {
    return SessionInfo.UserName.Empty() && SessionInfo.UserAlias.Empty() &&
           SessionInfo.UserCity.Empty() && SessionInfo.UserPhone.Empty() &&
           SessionInfo.AnsiEnabled && SessionInfo.SecurityLevel == 0 && SessionInfo.BaudRate == 0 &&
           SessionInfo.MinutesAllowed == 60 && !SessionInfo.ErrorCorrecting &&
           SessionInfo.NodeNumber == 1 && SessionInfo.ComPort == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t pcboardLength = data[0] | (data[1] << 8);
    if (pcboardLength > size - 2) pcboardLength = size - 2;
    std::string pcboard(reinterpret_cast<const char*>(data) + 2, pcboardLength);
    std::string users(reinterpret_cast<const char*>(data) + 2 + pcboardLength,
                      size - 2 - pcboardLength);

    fuzz::Begin({"BECKON.CFG"});
    fuzz::AddFile("BECKON.CFG", "PCB\r\nC:\\NODE1\r\n\r\n\r\n0\r\n");
    fuzz::AddFile("PCBOARD.SYS", pcboard);
    fuzz::AddFile("USERS", users);

    // Where the record number leads: 1 to 32768 reach records 0 to 32767, the rest fail.
    int32_t record = -1;
    bool readable = pcboard.size() >= kPcboardRecord;
    if (readable) {
        uint16_t number = static_cast<uint16_t>(At(pcboard, 23) | (At(pcboard, 24) << 8));
        record = static_cast<int16_t>(static_cast<uint16_t>(number - 1));
        readable = record >= 0 && users.size() >= (static_cast<size_t>(record) + 1) * kUsersRecord;
    }

    int exitCode = -1;
    if (!fuzz::RunUntilHalt(ReadConfig, &exitCode)) {
        FUZZ_CHECK(!readable, "records that are all there read");
        FUZZ_CHECK(exitCode == 0, "set-up errors end with exit code 0");
        FUZZ_CHECK(fuzz::IsHaltMessage(fuzz::Console()), "a halt says why");
        FUZZ_CHECK(CallerFieldsUntouched(), "a failed read stores no field");
        return 0;
    }
    FUZZ_CHECK(readable, "a short file or a record number off USERS is an error");
    FUZZ_CHECK(fuzz::Console().empty(), "a good read is quiet");
    FUZZ_CHECK(fuzz::OpenHandles() == 0, "both files are closed");
    const size_t user = static_cast<size_t>(record) * kUsersRecord;
    FUZZ_CHECK(SessionInfo.UserName == Trimmed(pcboard, 84, 25), "UserName");
    FUZZ_CHECK(SessionInfo.UserAlias == SessionInfo.UserName, "UserAlias");
    FUZZ_CHECK(SessionInfo.UserCity == Trimmed(users, user + 25, 24), "UserCity");
    FUZZ_CHECK(SessionInfo.UserPhone == Trimmed(users, user + 61, 13), "UserPhone");
    FUZZ_CHECK(SessionInfo.SecurityLevel == At(users, user + 107), "SecurityLevel");
    FUZZ_CHECK(SessionInfo.ErrorCorrecting == (pcboard[10] == '1'), "ErrorCorrecting");
    FUZZ_CHECK(SessionInfo.AnsiEnabled == (pcboard[11] == 'Y'), "AnsiEnabled");
    FUZZ_CHECK(SessionInfo.MinutesAllowed ==
                   static_cast<int16_t>(At(pcboard, 109) | (At(pcboard, 110) << 8)),
               "MinutesAllowed");
    FUZZ_CHECK(SessionInfo.NodeNumber == At(pcboard, 111), "NodeNumber");
    FUZZ_CHECK(SessionInfo.ComPort == At(pcboard, 125) - 48, "ComPort");
    int32_t rate = 0;
    TextToNumber(Trimmed(pcboard, 18, 5), &rate);
    FUZZ_CHECK(SessionInfo.BaudRate == rate, "BaudRate");
    return 0;
}
