// PCBOARD.SYS with USERS, the drop files of BBS type PCB: one 128-byte record of
// PCBOARD.SYS, and the caller's 400-byte record of the user file it points to.
#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/DropFileReaders.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"

// Names and messages of PCBOARD.SYS and of the user file.
const DropFileNames kPcboardSysFile = {
    "pcboard.sys", "pcboard.sys", "PCBOARD.SYS", "\xFE ERROR reading from file: ", "!",
};
const DropFileNames kUsersFile = {
    "USERS", "users", "USERS", "\xFE ERROR reading from file: ", "!",
};

namespace {

constexpr uint16_t kPcboardSysSize = 128;
constexpr uint16_t kUsersRecordSize = 400;

// PcboardSysRecord offsets.
constexpr int kErrorCorrectingAt = 10;
constexpr int kGraphicsAt = 11;
constexpr int kRateAt = 18, kRateWidth = 5;
constexpr int kUserRecordAt = 23;
constexpr int kNameAt = 84, kNameWidth = 25;
constexpr int kMinutesAt = 109;
constexpr int kNodeAt = 111;
constexpr int kPortAt = 125;

// UsersRecord offsets.
constexpr int kCityAt = 25, kCityWidth = 24;
constexpr int kPhoneAt = 61, kPhoneWidth = 13;
constexpr int kSecurityAt = 107;

uint8_t pcboardSys[kPcboardSysSize];
uint8_t usersRecord[kUsersRecordSize];

// Reads one whole record; a short read is a failure, as a record read is on DOS.
bool ReadRecord(pc::DosHandle handle, uint8_t* record, uint16_t size) {
    uint16_t have = 0;
    while (have < size) {
        uint16_t got = 0;
        if (pc::DosRead(handle, record + have, static_cast<uint16_t>(size - have), &got) != 0)
            return false;
        if (got == 0) return false;
        have = static_cast<uint16_t>(have + got);
    }
    return true;
}

enum class RecordRead { kDone, kOpenFailed, kReadFailed };

// Opens, reads the record at a byte position and closes. A failed seek or close counts as
// a failed read.
RecordRead ReadRecordFile(const Text& name, int32_t position, uint8_t* record, uint16_t size) {
    pc::DosHandle handle = -1;
    if (pc::DosOpen(name, pc::DosOpenMode::kRead, &handle) != 0) return RecordRead::kOpenFailed;
    bool ok =
        position >= 0 && pc::DosSeek(handle, position) == 0 && ReadRecord(handle, record, size);
    if (pc::DosClose(handle) != 0) ok = false;
    return ok ? RecordRead::kDone : RecordRead::kReadFailed;
}

// A fixed-width text area, every byte kept, then blanks trimmed from both ends.
Text FieldText(const uint8_t* record, int at, int width) {
    Text t(record + at, static_cast<size_t>(width));
    TrimBlanks(t);
    return t;
}

uint16_t Word(const uint8_t* record, int at) {
    return static_cast<uint16_t>(record[at] | (record[at + 1] << 8));
}

}  // namespace

// Fills the caller's session from PCBOARD.SYS and USERS, or halts. Both files are read
// before any field changes.
void ReadPcboardSys() {
    const Text& path = SessionInfo.DropPath;
    if (!FileExists(path + ExistName(kPcboardSysFile))) HaltDropFileMissing(kPcboardSysFile);
    if (!FileExists(path + ExistName(kUsersFile))) HaltDropFileMissing(kUsersFile);

    switch (ReadRecordFile(path + OpenName(kPcboardSysFile), 0, pcboardSys, kPcboardSysSize)) {
        case RecordRead::kOpenFailed: HaltDropFileOpenFailed(kPcboardSysFile);
        case RecordRead::kReadFailed: HaltDropFileReadFailed(kPcboardSysFile);
        case RecordRead::kDone: break;
    }

    // Record numbers count from 1 in a signed word: 0 and those past 32768 land before
    // the start of the file.
    const int16_t recordIndex = static_cast<int16_t>(Word(pcboardSys, kUserRecordAt) - 1);
    const int32_t position = static_cast<int32_t>(recordIndex) * kUsersRecordSize;
    switch (ReadRecordFile(path + OpenName(kUsersFile), position, usersRecord, kUsersRecordSize)) {
        case RecordRead::kOpenFailed: HaltDropFileOpenFailed(kUsersFile);
        case RecordRead::kReadFailed: HaltDropFileReadFailed(kUsersFile);
        case RecordRead::kDone: break;
    }

    SessionInfo.ErrorCorrecting = pcboardSys[kErrorCorrectingAt] == '1';
    SessionInfo.AnsiEnabled = pcboardSys[kGraphicsAt] == 'Y';
    int32_t rate = 0;
    if (!TextToNumber(FieldText(pcboardSys, kRateAt, kRateWidth), &rate)) rate = 0;
    SessionInfo.BaudRate = rate;
    SessionInfo.UserName = FieldText(pcboardSys, kNameAt, kNameWidth);
    SessionInfo.UserAlias = SessionInfo.UserName;
    SessionInfo.MinutesAllowed = static_cast<int16_t>(Word(pcboardSys, kMinutesAt));
    SessionInfo.NodeNumber = pcboardSys[kNodeAt];
    SessionInfo.ComPort = static_cast<int16_t>(pcboardSys[kPortAt] - '0');

    SessionInfo.UserCity = FieldText(usersRecord, kCityAt, kCityWidth);
    SessionInfo.UserPhone = FieldText(usersRecord, kPhoneAt, kPhoneWidth);
    SessionInfo.SecurityLevel = usersRecord[kSecurityAt];
}
