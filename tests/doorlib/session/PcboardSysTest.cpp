// PCBOARD.SYS with USERS (BBS type PCB).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/doorlib/session/SessionScenario.h"

namespace {

using readers::ExpectFields;
using readers::ExpectHalt;
using readers::ExpectQuietReturn;
using readers::ReadSession;

const std::string kReadPcboard = "\xFE ERROR reading from file: C:\\NODE1\\PCBOARD.SYS!";
const std::string kReadUsers = "\xFE ERROR reading from file: C:\\NODE1\\USERS!";

void Put(std::string& record, size_t at, const std::string& bytes) {
    record.replace(at, bytes.size(), bytes);
}
void PutWord(std::string& record, size_t at, uint16_t v) {
    record[at] = static_cast<char>(v & 0xFF);
    record[at + 1] = static_cast<char>(v >> 8);
}
std::string Padded(const std::string& s, size_t width) {
    return (s + std::string(width, ' ')).substr(0, width);
}

// The parts of PCBOARD.SYS the door reads; the rest is what a BBS would leave there.
struct Pcboard {
    char errorCorrecting = '1';
    char graphics = 'Y';
    std::string rate = "2400 ";
    uint16_t userRecord = 2;
    std::string name = "JOHN SMITH";
    uint16_t minutes = 50;
    uint8_t node = 3;
    char port = '1';

    std::string Bytes() const {
        std::string r(128, ' ');
        Put(r, 0, "-1 0-1 0 ");
        r[10] = errorCorrecting;
        r[11] = graphics;
        Put(r, 12, "Y 01:23");
        Put(r, 18, rate);
        PutWord(r, 23, userRecord);
        Put(r, 25, Padded("JOHN", 15) + "SECRET      ");
        Put(r, 84, Padded(name, 25));
        PutWord(r, 109, minutes);
        r[111] = static_cast<char>(node);
        Put(r, 112, "10:12" + std::string(8, '\0'));
        r[125] = port;
        return r;
    }
};

// One 400-byte record of the user file.
std::string UsersRecord(const std::string& city, const std::string& phone, uint8_t security) {
    std::string r(400, '\0');
    Put(r, 0, Padded("SOMEONE", 25));
    Put(r, 25, Padded(city, 24));
    Put(r, 49, Padded("SECRET", 12));
    Put(r, 61, Padded(phone, 13));
    Put(r, 74, Padded("555-0100", 13));
    r[107] = static_cast<char>(security);
    return r;
}

const std::string kUsers = UsersRecord("FIRST CITY", "111-555-0001", 10) +
                           UsersRecord("  BOISE, ID  ", "208-555-0143", 255) +
                           UsersRecord("THIRD CITY", "333-555-0003", 30);

sim::Setup PcbSetup(const std::string& pcboardSys, const std::string& users = kUsers) {
    sim::Setup setup = readers::DropSetup("PCB", "PCBOARD.SYS", pcboardSys);
    setup.files["NODE1/USERS"] = users;
    return setup;
}

// The fields a halt must leave at their start values.
const readers::Fields kUntouched = {
    {"UserName", ""},     {"UserAlias", ""},      {"UserCity", ""},         {"UserPhone", ""},
    {"AnsiEnabled", "1"}, {"BaudRate", "0"},      {"MinutesAllowed", "60"}, {"NodeNumber", "1"},
    {"ComPort", "0"},     {"SecurityLevel", "0"}, {"ErrorCorrecting", "0"},
};

TEST(PcboardSys, FieldsFromBothRecords) {
    sim::Result r = ReadSession(PcbSetup(Pcboard{}.Bytes()));
    ExpectQuietReturn(r);
    ExpectFields(r, {{"ErrorCorrecting", "1"},
                     {"AnsiEnabled", "1"},
                     {"BaudRate", "2400"},
                     {"UserName", "JOHN SMITH"},
                     {"UserAlias", "JOHN SMITH"},
                     {"MinutesAllowed", "50"},
                     {"NodeNumber", "3"},
                     {"ComPort", "1"},
                     {"UserCity", "BOISE, ID"},
                     {"UserPhone", "208-555-0143"},
                     {"SecurityLevel", "255"}});
}

TEST(PcboardSys, FieldValues) {
    struct Case {
        const char* what;
        Pcboard pcb;
        readers::Fields fields;
    };
    auto with = [](auto change) {
        Pcboard p;
        change(p);
        return p;
    };
    const std::vector<Case> cases = {
        {"rate with a leading blank",
         with([](Pcboard& p) { p.rate = " 2400"; }),
         {{"BaudRate", "2400"}}},
        {"rate 38400", with([](Pcboard& p) { p.rate = "38400"; }), {{"BaudRate", "38400"}}},
        {"rate Local", with([](Pcboard& p) { p.rate = "Local"; }), {{"BaudRate", "0"}}},
        {"rate blank", with([](Pcboard& p) { p.rate = "     "; }), {{"BaudRate", "0"}}},
        {"rate with a NUL",
         with([](Pcboard& p) { p.rate = std::string("2400\0", 5); }),
         {{"BaudRate", "0"}}},
        {"port 0", with([](Pcboard& p) { p.port = '0'; }), {{"ComPort", "0"}}},
        {"port 2", with([](Pcboard& p) { p.port = '2'; }), {{"ComPort", "2"}}},
        {"port blank", with([](Pcboard& p) { p.port = ' '; }), {{"ComPort", "-16"}}},
        {"port byte 255", with([](Pcboard& p) { p.port = '\xFF'; }), {{"ComPort", "207"}}},
        {"node blank", with([](Pcboard& p) { p.node = ' '; }), {{"NodeNumber", "32"}}},
        {"node 255", with([](Pcboard& p) { p.node = 255; }), {{"NodeNumber", "255"}}},
        {"not error-correcting",
         with([](Pcboard& p) { p.errorCorrecting = '0'; }),
         {{"ErrorCorrecting", "0"}}},
        {"error-correcting blank",
         with([](Pcboard& p) { p.errorCorrecting = ' '; }),
         {{"ErrorCorrecting", "0"}}},
        {"graphics N", with([](Pcboard& p) { p.graphics = 'N'; }), {{"AnsiEnabled", "0"}}},
        {"graphics y", with([](Pcboard& p) { p.graphics = 'y'; }), {{"AnsiEnabled", "0"}}},
        {"minutes signed",
         with([](Pcboard& p) { p.minutes = 0xFFFF; }),
         {{"MinutesAllowed", "-1"}}},
        {"name with blanks both sides",
         with([](Pcboard& p) { p.name = "   ANN LEE"; }),
         {{"UserName", "ANN LEE"}, {"UserAlias", "ANN LEE"}}},
        {"name keeps inner bytes",
         with([](Pcboard& p) { p.name = std::string("A\0B", 3); }),
         {{"UserName", std::string("A\0B", 3)}}},
        {"record 1",
         with([](Pcboard& p) { p.userRecord = 1; }),
         {{"UserCity", "FIRST CITY"}, {"UserPhone", "111-555-0001"}, {"SecurityLevel", "10"}}},
        {"record 3, the last",
         with([](Pcboard& p) { p.userRecord = 3; }),
         {{"UserCity", "THIRD CITY"}, {"SecurityLevel", "30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = ReadSession(PcbSetup(c.pcb.Bytes()));
        ExpectQuietReturn(r);
        ExpectFields(r, c.fields);
    }
}

TEST(PcboardSys, FailuresLeaveEveryFieldUntouched) {
    auto record = [](uint16_t n) {
        Pcboard p;
        p.userRecord = n;
        return p.Bytes();
    };
    struct Case {
        const char* what;
        sim::Setup setup;
        std::string message;
    };
    sim::Setup noUsers = readers::DropSetup("PCB", "PCBOARD.SYS", "short");
    sim::Setup noPcboard = readers::DropSetup("PCB", "OTHER", "");
    noPcboard.files["NODE1/USERS"] = kUsers;
    const std::vector<Case> cases = {
        {"PCBOARD.SYS missing", noPcboard, "\xFE ERROR: C:\\NODE1\\PCBOARD.SYS not found!"},
        {"USERS missing, tested before PCBOARD.SYS is read", noUsers,
         "\xFE ERROR: C:\\NODE1\\USERS not found!"},
        {"PCBOARD.SYS of 100 bytes", PcbSetup(Pcboard{}.Bytes().substr(0, 100)), kReadPcboard},
        {"PCBOARD.SYS of 127 bytes", PcbSetup(Pcboard{}.Bytes().substr(0, 127)), kReadPcboard},
        {"empty PCBOARD.SYS", PcbSetup(""), kReadPcboard},
        {"record number 0", PcbSetup(record(0)), kReadUsers},
        {"record past the end", PcbSetup(record(4)), kReadUsers},
        {"record 32769 is negative", PcbSetup(record(32769)), kReadUsers},
        {"record 65535 is negative", PcbSetup(record(65535)), kReadUsers},
        {"record cut short", PcbSetup(record(3), kUsers.substr(0, 1199)), kReadUsers},
        {"empty USERS", PcbSetup(record(1), ""), kReadUsers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Result r = ReadSession(c.setup);
        ExpectHalt(r, c.message);
        ExpectFields(r, kUntouched);
    }
}

TEST(PcboardSys, LongerPcboardSysIsReadAsItsFirstRecord) {
    sim::Result r = ReadSession(PcbSetup(Pcboard{}.Bytes() + std::string(200, 'x')));
    ExpectQuietReturn(r);
    ExpectFields(r, {{"UserName", "JOHN SMITH"}, {"UserCity", "BOISE, ID"}});
}

// A user file with one record far out, written sparse.
std::function<void()> FarRecord(int32_t index) {
    return [index] {
        std::string far = UsersRecord("FAR AWAY", "999-555-0999", 99);
        int fd = ::open("NODE1/USERS", O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, far.data(), far.size(), static_cast<off_t>(index) * 400), 400);
        ::close(fd);
    };
}

// Record numbers live in a signed word: 32768 reaches record 32767 from 0, the last one
// reachable, and 32769 falls before the start of the file even when record 32768 exists.
TEST(PcboardSys, RecordNumbersAboveTheSignedWord) {
    Pcboard p;
    p.userRecord = 32768;
    sim::Result r = ReadSession(PcbSetup(p.Bytes()), FarRecord(32767));
    ExpectQuietReturn(r);
    ExpectFields(r, {{"UserCity", "FAR AWAY"}, {"SecurityLevel", "99"}});

    p.userRecord = 32769;
    r = ReadSession(PcbSetup(p.Bytes()), FarRecord(32768));
    ExpectHalt(r, kReadUsers);
    ExpectFields(r, kUntouched);
}

}  // namespace
