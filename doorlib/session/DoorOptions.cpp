// The drop-file, node and socket options of the command line.
#include "doorlib/session/DoorOptions.h"

#include "doorlib/session/ReadConfig.h"
#include "platform/Dos.h"

namespace {

enum class Option { kNone, kDropFile, kNode, kSocket };

struct OptionName {
    const char* shortName;
    const char* longName;
    Option option;
};

constexpr OptionName kOptions[] = {
    {"-D", "-DROPFILE", Option::kDropFile},
    {"-N", "-NODE", Option::kNode},
    {"-S", "-SOCKET", Option::kSocket},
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

}  // namespace

DoorOptions ReadDoorOptions() {
    DoorOptions options;
    const int count = pc::DosParamCount();
    for (int i = 2; i <= count; ++i) {
        const Text name = pc::DosParamStr(i);
        const Option option = OptionOf(name);
        if (option == Option::kNone) continue;
        const bool hasValue = i < count;
        const Text value = hasValue ? pc::DosParamStr(++i) : Text();
        int32_t number = 0;
        switch (option) {
            case Option::kDropFile:
                if (value.Empty()) {
                    HaltWithMessage({"\xFE ERROR: ", name, " needs a drop file or its folder!"});
                }
                options.hasDropFile = true;
                options.dropFile = value;
                break;
            case Option::kNode:
                if (!CountOf(value, INT16_MAX, &number)) {
                    HaltWithMessage({"\xFE ERROR: ", name, " needs a node number!"});
                }
                options.hasNode = true;
                options.node = static_cast<int16_t>(number);
                break;
            case Option::kSocket:
                if (!CountOf(value, INT32_MAX, &number)) {
                    HaltWithMessage({"\xFE ERROR: ", name, " needs a socket handle!"});
                }
                options.hasSocket = true;
                options.socket = number;
                break;
            case Option::kNone: break;
        }
    }
    return options;
}
