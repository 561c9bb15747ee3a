// The drop file the command line names.
#include "doorlib/session/DropFileChoice.h"

#include "doorlib/session/DropFileFrame.h"
#include "doorlib/session/ReadConfig.h"
#include "doorlib/session/SessionInfo.h"
#include "platform/Dos.h"

namespace {

struct NamedType {
    const char* name;
    const char* keyword;
};

// The names the BBS families write their drop files under.
constexpr NamedType kNamedTypes[] = {
    {"DOOR.SYS", "GAP"},    {"DOOR32.SYS", "DOOR32"}, {"CALLINFO.BBS", "WC"},
    {"SFDOORS.DAT", "SF"},  {"TRIBBS.SYS", "TRIBBS"}, {"CHAIN.TXT", "WWIV"},
    {"PCBOARD.SYS", "PCB"},
};

bool IsSeparator(uint8_t c) {
    return c == '/' || c == '\\';
}

// DORINFO1.DEF for node 1, DORINFO2.DEF for node 2 and so on.
bool IsDorinfoName(const Text& upper) {
    const Text head("DORINFO"), tail(".DEF");
    return upper.Length() > head.Length() + tail.Length() && upper.Sub(0, head.Length()) == head &&
           upper.Sub(upper.Length() - tail.Length(), tail.Length()) == tail;
}

bool IsFolder(Text path) {
    while (path.Length() > 1 && IsSeparator(path.Last())) path.Truncate(path.Length() - 1);
    uint8_t attributes = 0;
    return pc::DosGetAttributes(path, &attributes) == pc::dos_error::kNone &&
           (attributes & pc::kDosAttributeDirectory) != 0;
}

}  // namespace

Text TypeOfDropFileName(const Text& name) {
    const Text upper = UpperCase(name);
    for (const NamedType& t : kNamedTypes) {
        if (upper == Text(t.name)) return t.keyword;
    }
    return IsDorinfoName(upper) ? Text("RBBS") : Text();
}

Text TakeDropPathOption(const Text& path) {
    int nameAt = path.Length();
    while (nameAt > 0 && !IsSeparator(path[nameAt - 1])) --nameAt;
    const Text name = path.Sub(nameAt, path.Length() - nameAt);
    if (!name.Empty() && (!TypeOfDropFileName(name).Empty() || FileExists(path))) {
        SessionInfo.DropPath = path.Sub(0, nameAt);
        return name;
    }
    SessionInfo.DropPath = path;
    if (!IsSeparator(path.Last())) {
        // The separator the path already uses, so a DOS path stays one.
        bool dos = false, unix = false;
        for (int i = 0; i < path.Length(); ++i) {
            dos = dos || path[i] == '\\';
            unix = unix || path[i] == '/';
        }
        SessionInfo.DropPath += (dos && !unix) ? '\\' : '/';
    }
    return Text();
}

Text FindDropFileInFolder(int16_t node) {
    constexpr int kMost = sizeof kNamedTypes / sizeof kNamedTypes[0] + 1;
    Text found[kMost];
    int count = 0;
    for (const NamedType& t : kNamedTypes) {
        if (FileExists(SessionInfo.DropPath + t.name)) found[count++] = t.name;
    }
    Text dorinfo = "DORINFO" + DecimalText(node) + ".DEF";
    if (node != 1 && !FileExists(SessionInfo.DropPath + dorinfo)) dorinfo = "DORINFO1.DEF";
    if (FileExists(SessionInfo.DropPath + dorinfo)) found[count++] = dorinfo;
    if (count == 1) return found[0];
    if (count == 0 && !IsFolder(SessionInfo.DropPath)) {
        HaltWithMessage({"\xFE ERROR: -D names ", SessionInfo.DropPath,
                         ", which is neither a drop file nor a folder!"});
    }
    if (count == 0) {
        HaltWithMessage({"\xFE ERROR: -D names the folder ", SessionInfo.DropPath,
                         ", which holds no drop file: name the file, or its BBS type on line 1 "
                         "of the configuration file!"});
    }
    Text names;
    for (int i = 0; i < count; ++i) names += (i == 0 ? Text() : Text(", ")) + found[i];
    HaltWithMessage({"\xFE ERROR: -D names the folder ", SessionInfo.DropPath, ", which holds ",
                     names, ": name one, or its BBS type on line 1 of the configuration file!"});
}

void NameNodeDorinfo(int16_t node) {
    if (node == 1) return;
    const Text name = "dorinfo" + DecimalText(node) + ".def";
    if (!FileExists(SessionInfo.DropPath + name) &&
        FileExists(SessionInfo.DropPath + ExistName(kDorinfoDefFile))) {
        return;
    }
    NameDropFile(kDorinfoDefFile, name);
}
