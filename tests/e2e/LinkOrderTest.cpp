// cmake/beckon.order lists the functions and data the linker lays out first; a name the
// door no longer has is skipped without a word, and the layout quietly decays. In a build
// the list applies to, every name in it is the door's.
//
// A name counts as the door's when the door's symbol table defines it, or one of its
// libraries does (the compiler inlined it into every caller here and the linker dropped the
// copy). The compiler's clones (Name.part.0, Name.constprop.0) differ between optimisation
// levels, so names are compared without the suffix. A function of one file alone, or a
// class's constructor or destructor, may be inlined away at this level though it was not
// where the list was made: such a name counts while the door's debug information still
// names a function so (Class or ~Class for the latter).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/EndToEnd.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

template <typename T>
bool At(std::string_view bytes, uint64_t offset, T* out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(out, bytes.data() + offset, sizeof(T));
    return true;
}

// A name without the suffix of a compiler's clone: no mangled name holds a dot.
std::string WithoutClone(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}

// Adds the names an ELF file's symbol table defines; false when it has none (stripped).
bool AddDefinedNames(std::string_view elf, std::set<std::string>* names) {
    Elf64_Ehdr header{};
    if (!At(elf, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return false;
    }
    bool found = false;
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr table{}, strings{};
        if (!At(elf, header.e_shoff + uint64_t{i} * header.e_shentsize, &table)) break;
        if (table.sh_type != SHT_SYMTAB ||
            !At(elf, header.e_shoff + uint64_t{table.sh_link} * header.e_shentsize, &strings) ||
            strings.sh_offset > elf.size() || elf.size() - strings.sh_offset < strings.sh_size) {
            continue;
        }
        found = true;
        std::string_view text = elf.substr(strings.sh_offset, strings.sh_size);
        for (uint64_t at = table.sh_offset;
             at + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            if (!At(elf, at, &symbol)) break;
            int type = ELF64_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || type == STT_SECTION || type == STT_FILE ||
                symbol.st_name >= text.size()) {
                continue;
            }
            std::string_view name = text.substr(symbol.st_name);
            names->insert(WithoutClone(name.substr(0, name.find('\0'))));
        }
    }
    return found;
}

// Adds the names every object of a static library defines.
void AddArchiveNames(std::string_view archive, std::set<std::string>* names) {
    constexpr std::string_view kMagic = "!<arch>\n";
    if (archive.substr(0, kMagic.size()) != kMagic) return;
    uint64_t at = kMagic.size();
    constexpr uint64_t kHeader = 60;  // name, date, owner, group, mode, size, end
    while (at + kHeader <= archive.size()) {
        uint64_t size =
            std::strtoull(std::string(archive.substr(at + 48, 10)).c_str(), nullptr, 10);
        at += kHeader;
        if (size > archive.size() - at) break;
        AddDefinedNames(archive.substr(at, size), names);
        at += size + (size & 1);
    }
}

// The name of the function or object a mangled name of one file's own (an anonymous
// namespace's, or a static one's) stands for: its last source name. Empty when the form is
// not one of those.
std::string LocalIdentifier(std::string_view mangled) {
    if (mangled.substr(0, 2) != "_Z") return "";
    size_t at = 2;
    if (at < mangled.size() && mangled[at] == 'L') ++at;
    bool nested = at < mangled.size() && mangled[at] == 'N';
    if (nested) ++at;
    while (at < mangled.size() && (mangled[at] == 'K' || mangled[at] == 'V' || mangled[at] == 'r'))
        ++at;
    std::string last;
    do {
        if (at < mangled.size() && mangled[at] == 'L') ++at;
        size_t digits = at;
        while (at < mangled.size() && mangled[at] >= '0' && mangled[at] <= '9') ++at;
        if (at == digits) return "";
        size_t length =
            std::strtoul(std::string(mangled.substr(digits, at - digits)).c_str(), nullptr, 10);
        if (length > mangled.size() - at) return "";
        last = std::string(mangled.substr(at, length));
        at += length;
    } while (nested && at < mangled.size() && mangled[at] != 'E' && mangled[at] != 'I');
    return last;
}

// The name the debug information gives a constructor or destructor (Class, ~Class) mangled
// as _ZN, the names down to its class, C1-C3 or D0-D2, E; empty for any other name.
std::string SpecialMemberName(std::string_view mangled) {
    if (mangled.substr(0, 3) != "_ZN") return "";
    size_t at = 3;
    std::string last;
    while (at < mangled.size() && mangled[at] >= '0' && mangled[at] <= '9') {
        size_t digits = at;
        while (at < mangled.size() && mangled[at] >= '0' && mangled[at] <= '9') ++at;
        size_t length =
            std::strtoul(std::string(mangled.substr(digits, at - digits)).c_str(), nullptr, 10);
        if (length > mangled.size() - at) return "";
        last = std::string(mangled.substr(at, length));
        at += length;
    }
    if (last.empty() || mangled.size() - at < 3 || mangled[at + 2] != 'E') return "";
    if (mangled[at] == 'C' && mangled[at + 1] >= '1' && mangled[at + 1] <= '3') return last;
    if (mangled[at] == 'D' && mangled[at + 1] >= '0' && mangled[at + 1] <= '2') return "~" + last;
    return "";
}

bool LocalToOneFile(std::string_view name) {
    return name.rfind("_ZL", 0) == 0 || name.find("_GLOBAL__N_") != std::string_view::npos;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

TEST(LinkOrder, EveryNameInTheListIsTheDoors) {
    if (!BECKON_LINK_ORDER_CHECKED) {
        GTEST_SKIP() << "this build does not lay the door out by the list (lld, no sanitizer, "
                        "the C library linked in, an optimised build)";
    }
    const std::string door = ReadFile(BECKON_BIN);
    ASSERT_FALSE(door.empty()) << BECKON_BIN;
    std::set<std::string> defined;
    if (!AddDefinedNames(door, &defined)) GTEST_SKIP() << "the door is stripped";
    for (const std::string& library : Split(BECKON_LINK_INPUTS, ':')) {
        const std::string archive = ReadFile(library);
        ASSERT_FALSE(archive.empty()) << library;
        AddArchiveNames(archive, &defined);
    }

    const std::vector<std::string> listed = Split(ReadFile(BECKON_LINK_ORDER_FILE), '\n');
    ASSERT_FALSE(listed.empty()) << BECKON_LINK_ORDER_FILE;
    std::string stale;
    size_t staleCount = 0;
    for (const std::string& name : listed) {
        if (defined.count(WithoutClone(name)) != 0) continue;
        if (LocalToOneFile(name)) {
            // Inlined away here; the debug information keeps its name as a string.
            std::string identifier = LocalIdentifier(WithoutClone(name));
            if (identifier.empty() || door.find('\0' + identifier + '\0') != std::string::npos) {
                continue;
            }
        } else if (std::string special = SpecialMemberName(WithoutClone(name));
                   !special.empty() && door.find('\0' + special + '\0') != std::string::npos) {
            continue;
        }
        ++staleCount;
        stale += "\n  " + name;
    }
    EXPECT_EQ(staleCount, 0u) << BECKON_LINK_ORDER_FILE << " names " << staleCount << " of "
                              << listed.size()
                              << " symbols the door no longer has; run make link-order "
                                 "and commit the new list:"
                              << stale;
}

}  // namespace
