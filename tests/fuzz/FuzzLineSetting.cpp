// Fuzz target: a DOORLIB_COMn value, as the sysop may type it, through its one reading,
// the line factory, the wiring and the console choice that go by it. Nothing is opened.
//
// Checked: a value gives either a line or a reason, never both or neither, and the reason
// is the reading's; the line is of the kind the reading names and keeps the value for its
// messages; ",telnet" is only taken after fd:N and listen:...; a refused value makes the
// stand-in that reports it; the same value always gives the same answer; the wiring takes
// the value for a caller's exactly when its form is one; and the console choice takes any
// value, one that is refused as a line that uses nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/Host.h"
#include "platform/host/console/ConsoleChoice.h"
#include "platform/host/line/HostLineWiring.h"
#include "platform/host/line/LineFactory.h"
#include "platform/host/line/LineSetting.h"
#include "platform/host/line/LineSocket.h"
#include "platform/host/line/LineStdio.h"
#include "platform/host/line/LineTermios.h"
#include "tests/fuzz/FuzzPlatform.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& text, const char* suffix) {
    std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256) return 0;
    std::string setting(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::unique_ptr<pc::Line> line(pc::host::CreateLine(setting, &error));
    FUZZ_CHECK((line == nullptr) != error.empty(), "a line or a reason, not both");
    const pc::host::LineSetting parsed = pc::host::ParseLineSetting(setting);
    FUZZ_CHECK(parsed.error == error, "the factory refuses what the reading refuses, in its words");

    if (line != nullptr) {
        auto* host = dynamic_cast<pc::host::HostLine*>(line.get());
        FUZZ_CHECK(host != nullptr && host->Spec() == setting,
                   "the line keeps its value for its messages");
        bool stdio = dynamic_cast<pc::host::LineStdio*>(line.get()) != nullptr;
        bool socket = dynamic_cast<pc::host::LineSocket*>(line.get()) != nullptr;
        bool device = dynamic_cast<pc::host::LineTermios*>(line.get()) != nullptr;
        using Form = pc::host::LineSetting::Form;
        if (setting == "stdio") {
            FUZZ_CHECK(stdio && parsed.form == Form::kStdio, "stdio is standard input and output");
        } else if (StartsWith(setting, "fd:")) {
            FUZZ_CHECK((stdio && parsed.form == Form::kDescriptorPair) ||
                           (socket && parsed.form == Form::kDescriptor),
                       "fd: is an inherited descriptor or a pair");
        } else if (StartsWith(setting, "listen:")) {
            FUZZ_CHECK(socket && parsed.form == Form::kListen, "listen: is a socket");
        } else {
            FUZZ_CHECK(StartsWith(setting, "/") && device && parsed.path == setting,
                       "anything else is a device path, commas and all");
        }
        if (EndsWith(setting, ",telnet")) {
            FUZZ_CHECK(socket, "telnet only on a socket line");
        }
    } else {
        std::unique_ptr<pc::Line> standIn(pc::host::CreateUnusableLine(setting, error));
        FUZZ_CHECK(standIn != nullptr, "a refused value has its stand-in");
    }

    std::string again;
    std::unique_ptr<pc::Line> second(pc::host::CreateLine(setting, &again));
    FUZZ_CHECK((second == nullptr) == (line == nullptr) && again == error,
               "the same value, the same answer");

    pc::host::HostLineWiring wiring({setting, {}, {}, {}}, nullptr, {});
    FUZZ_CHECK(
        wiring.ReachesCaller(0) == (StartsWith(setting, "fd:") || StartsWith(setting, "listen:") ||
                                    setting == "stdio" || StartsWith(setting, "stdio,")),
        "a caller's connection by the form the value begins with");

    pc::host::ConsoleFacts facts = pc::host::GatherConsoleFacts(true, {setting, "", "", ""});
    FUZZ_CHECK(line != nullptr || facts.lines[0].kind == pc::host::LineTarget::Kind::kNone,
               "a refused value uses nothing the console could want");
    pc::host::ChooseConsole(facts);
    return 0;
}
