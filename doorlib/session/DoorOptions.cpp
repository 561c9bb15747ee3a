// The command line's one reading: parameter 2, the drop-file, node and socket options, and
// the host's character set and log.
#include "doorlib/session/DoorOptions.h"

#include "doorlib/session/ReadConfig.h"
#include "platform/Dos.h"
#include "platform/TextNumber.h"

namespace {

enum class Option { kNone, kDropFile, kNode, kSocket, kCallerCharset, kLog };

struct OptionName {
    const char* shortName;
    const char* longName;
    Option option;
};

constexpr OptionName kOptions[] = {
    {"-D", "-DROPFILE", Option::kDropFile}, {"-N", "-NODE", Option::kNode},
    {"-S", "-SOCKET", Option::kSocket},     {"-CHARSET", "-CHARSET", Option::kCallerCharset},
    {"-LOG", "-LOG", Option::kLog},
};

Option OptionOf(const Text& parameter) {
    const Text name = UpperCase(parameter);
    for (const OptionName& o : kOptions) {
        if (name == Text(o.shortName) || name == Text(o.longName)) return o.option;
    }
    return Option::kNone;
}

// A node or handle: a whole number from 0 up, within its width.
bool CountOf(const Text& value, int32_t limit, int32_t* number) {
    return TextToNumber(value, number) && *number >= 0 && *number <= limit;
}

void NoteBad(DoorOptions* options, const Text& name, DoorOptions::Needs needs) {
    if (options->needs != DoorOptions::Needs::kNothing) return;
    options->badOption = name;
    options->needs = needs;
}

// The host's options keep their words whole: a log's path may be longer than a DOS text.
void TakeHostOption(pc::OptionValue* option, const std::string& name, bool hasValue,
                    const std::string& value) {
    option->given = true;
    option->name = name;
    option->hasValue = hasValue;
    option->value = hasValue ? value : std::string();
}

}  // namespace

DoorOptions ReadCommandLine(const std::vector<std::string>& args) {
    DoorOptions options;
    const int count = static_cast<int>(args.size()) - 1;
    if (count >= 2) {
        const Text second{std::string_view(args[2])};
        options.localLogon = UpperCase(second) == Text("/L");
        options.hasIrq = true;
        if (!TextToNumber(second, &options.irq)) options.irq = 0;
        if (options.irq >= 1 && options.irq <= 15) options.backEnds.irq = options.irq;
    }
    options.backEnds.localLogon = options.localLogon;
    for (int i = 2; i <= count; ++i) {
        const Text name{std::string_view(args[i])};
        const Option option = OptionOf(name);
        if (option == Option::kNone) continue;
        const bool hasValue = i < count;
        const std::string& word = args[i];
        const std::string rawValue = hasValue ? args[++i] : std::string();
        const Text value{std::string_view(rawValue)};
        int32_t number = 0;
        switch (option) {
            case Option::kDropFile:
                if (value.Empty()) {
                    NoteBad(&options, name, DoorOptions::Needs::kDropFile);
                    break;
                }
                options.hasDropFile = true;
                options.dropFile = value;
                break;
            case Option::kNode:
                options.backEnds.node = -1;
                if (!CountOf(value, INT16_MAX, &number)) {
                    NoteBad(&options, name, DoorOptions::Needs::kNode);
                    break;
                }
                options.hasNode = true;
                options.node = static_cast<int16_t>(number);
                options.backEnds.node = number;
                break;
            case Option::kSocket:
                if (!CountOf(value, INT32_MAX, &number)) {
                    NoteBad(&options, name, DoorOptions::Needs::kSocket);
                    break;
                }
                options.hasSocket = true;
                options.socket = number;
                break;
            case Option::kCallerCharset:
                TakeHostOption(&options.backEnds.callerCharset, word, hasValue, rawValue);
                break;
            case Option::kLog:
                TakeHostOption(&options.backEnds.log, word, hasValue, rawValue);
                break;
            case Option::kNone: break;
        }
    }
    return options;
}

DoorOptions ReadCommandLine() {
    std::vector<std::string> args;
    const int count = pc::DosParamCount();
    for (int i = 0; i <= count; ++i) args.push_back(pc::DosParamStr(i).Str());
    return ReadCommandLine(args);
}

DoorOptions ReadDoorOptions() {
    const DoorOptions options = ReadCommandLine();
    const Text& name = options.badOption;
    switch (options.needs) {
        case DoorOptions::Needs::kNothing: break;
        case DoorOptions::Needs::kDropFile:
            HaltWithMessage({"\xFE ERROR: ", name, " needs a drop file or its folder!"});
        case DoorOptions::Needs::kNode:
            HaltWithMessage({"\xFE ERROR: ", name, " needs a node number!"});
        case DoorOptions::Needs::kSocket:
            HaltWithMessage({"\xFE ERROR: ", name, " needs a socket handle!"});
    }
    return options;
}

pc::CommandLineSettings CommandLineSettingsOf(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
    return ReadCommandLine(args).backEnds;
}
