// The programs as built carry the stack protector, and in an optimised build without the
// sanitizers libc's checked copies: both show as the functions the door's binary imports.
// All four are linked with full RELRO: a read-only segment over the relocations, and every
// symbol bound at start.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/EndToEnd.h"

namespace {

std::string ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A dynamic symbol's name as the binary's string table holds it.
bool Imports(const std::string& binary, const std::string& symbol) {
    return binary.find('\0' + symbol + '\0') != std::string::npos ||
           binary.find('\0' + symbol + "@") != std::string::npos;
}

template <typename T>
bool At(const std::string& binary, uint64_t offset, T* out) {
    if (offset > binary.size() || binary.size() - offset < sizeof(T)) return false;
    std::memcpy(out, binary.data() + offset, sizeof(T));
    return true;
}

struct Relro {
    bool segment = false;  // PT_GNU_RELRO
    bool bindNow = false;  // DF_BIND_NOW or DF_1_NOW in the dynamic section
};

Relro ReadRelro(const std::string& binary) {
    Relro r;
    Elf64_Ehdr header{};
    if (!At(binary, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return r;
    }
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!At(binary, header.e_phoff + uint64_t{i} * header.e_phentsize, &segment)) break;
        if (segment.p_type == PT_GNU_RELRO) r.segment = true;
        if (segment.p_type != PT_DYNAMIC) continue;
        for (uint64_t at = segment.p_offset; at < segment.p_offset + segment.p_filesz;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            if (!At(binary, at, &entry) || entry.d_tag == DT_NULL) break;
            if ((entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW) != 0) ||
                (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW) != 0) ||
                entry.d_tag == DT_BIND_NOW) {
                r.bindNow = true;
            }
        }
    }
    return r;
}

TEST(HardenedBinary, StackProtectorAndCheckedCopies) {
    const std::string binary = ReadBinary(BECKON_BIN);
    ASSERT_FALSE(binary.empty()) << BECKON_BIN;
    EXPECT_TRUE(Imports(binary, "__stack_chk_fail"));
    if (BECKON_FORTIFIED) {
        EXPECT_TRUE(Imports(binary, "__memcpy_chk"));
    }
}

TEST(HardenedBinary, EveryProgramHasFullRelro) {
    for (const char* program : {BECKON_BIN, DOORINFO_BIN, NODESTATUS_BIN, DOORWATCH_BIN}) {
        const std::string binary = ReadBinary(program);
        ASSERT_FALSE(binary.empty()) << program;
        Relro relro = ReadRelro(binary);
        EXPECT_TRUE(relro.segment) << program << ": no read-only segment over relocations";
        EXPECT_TRUE(relro.bindNow) << program << ": symbols bound lazily";
    }
}

}  // namespace
