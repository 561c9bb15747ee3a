// Fuzz target: any bytes as the configuration file. The line reader is checked against a
// plain model of its rules under an operation sequence the input picks, then ReadConfig
// reads the same bytes with a drop file of every BBS type at hand.
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorlib/session/LineReader.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

// The line rules written out the simple way: CR (with an LF right after it) or a lone LF
// ends a line, Ctrl-Z or the end of the bytes ends the data, and a failed number sticks.
class ModelReader {
  public:
    explicit ModelReader(const std::string& bytes) : data_(bytes.substr(0, bytes.find('\x1A'))) {}

    Text ReadLineText() {
        size_t start = pos_;
        while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
        std::string line = data_.substr(start, pos_ - start);
        SkipLine();
        if (error_) return Text();
        return Text(std::string_view(line).substr(0, Text::kMaxLength));
    }

    int32_t ReadLineNumber() {
        if (error_) return 0;
        while (pos_ < data_.size() && static_cast<uint8_t>(data_[pos_]) <= ' ') ++pos_;
        if (pos_ >= data_.size()) return 0;
        size_t start = pos_;
        while (pos_ < data_.size() && static_cast<uint8_t>(data_[pos_]) > ' ' && pos_ - start < 32)
            ++pos_;
        int32_t value = 0;
        if (!TextToNumber(Text(std::string_view(data_).substr(start, pos_ - start)), &value)) {
            error_ = true;
            return 0;
        }
        SkipLine();
        return value;
    }

    void SkipLine() {
        if (error_) return;
        while (pos_ < data_.size()) {
            char c = data_[pos_++];
            if (c == '\n') return;
            if (c == '\r') {
                if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
                return;
            }
        }
    }

    bool ReadError() const { return error_; }

  private:
    std::string data_;
    size_t pos_ = 0;
    bool error_ = false;
};

// Small drop files of every type, so that whatever type the input names, its reader runs.
void AddDropFiles() {
    fuzz::AddFile("DOOR.SYS", "COM1:\r\n2400\r\n8\r\n1\r\n");
    fuzz::AddFile("DORINFO1.DEF", "BBS\r\nA\r\nB\r\nCOM1\r\n2400 BAUD,N,8,1\r\n");
    fuzz::AddFile("CALLINFO.BBS", "JO\r\n3\r\n");
    fuzz::AddFile("SFDOORS.DAT", "1\r\nJO\r\n");
    fuzz::AddFile("CHAIN.TXT", "1\r\nJO\r\nJO\r\n");
    fuzz::AddFile("TRIBBS.SYS", "1\r\nJO\r\n");
    std::string pcboard(128, ' ');
    pcboard[23] = 1;
    fuzz::AddFile("PCBOARD.SYS", pcboard);
    fuzz::AddFile("USERS", std::string(400, ' '));
    fuzz::AddFile("DOOR32.SYS", "2\r\n5\r\n0\r\nBBS\r\n1\r\nJO\r\n");
}

void CheckLineReader(const std::string& bytes) {
    fuzz::Begin();
    fuzz::AddFile("LINES.TXT", bytes);
    LineReader reader;
    FUZZ_CHECK(reader.Open("LINES.TXT"), "an existing file opens");
    ModelReader model(bytes);
    // The operations come from the bytes themselves; a few more than there are lines, so
    // the reads past the end of the data are covered too.
    size_t operations = bytes.size() / 4 + 4;
    for (size_t i = 0; i < operations; ++i) {
        uint8_t pick = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[i % bytes.size()]);
        switch (pick % 3) {
            case 0:
                FUZZ_CHECK(reader.ReadLineText() == model.ReadLineText(), "ReadLineText");
                break;
            case 1:
                FUZZ_CHECK(reader.ReadLineNumber() == model.ReadLineNumber(), "ReadLineNumber");
                break;
            default:
                reader.SkipLine();
                model.SkipLine();
                break;
        }
        FUZZ_CHECK(reader.ReadError() == model.ReadError(), "the read error sticks as it should");
    }
    reader.Close();
    FUZZ_CHECK(fuzz::OpenHandles() == 0, "Close closes the file");
}

void CheckReadConfig(const std::string& bytes) {
    fuzz::Begin({"BECKON.CFG"});
    fuzz::AddFile("BECKON.CFG", bytes);
    AddDropFiles();
    int exitCode = -1;
    if (fuzz::RunUntilHalt(ReadConfig, &exitCode)) {
        // A Linux BBS's node folder ends in '/', which separates as well.
        uint8_t last = SessionInfo.DropPath.Last();
        FUZZ_CHECK(last == '\\' || last == '/' || SessionInfo.DropPath.Length() == Text::kMaxLength,
                   "the drop path ends in a separator");
        std::string locked =
            "\xFE Serial port locked at: " + DecimalText(SessionInfo.LockedBaud).Str() + "\r\n";
        FUZZ_CHECK(fuzz::Console() == (SessionInfo.LockedBaud != 0 ? locked : std::string()),
                   "a normal start says only the locked rate");
    } else {
        FUZZ_CHECK(exitCode == 0, "set-up errors end with exit code 0");
        FUZZ_CHECK(fuzz::IsHaltMessage(fuzz::Console()), "a halt says why");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckLineReader(bytes);
    CheckReadConfig(bytes);
    return 0;
}
