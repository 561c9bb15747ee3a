// The C interface: each call hands its plain types to the C++ one.
#include <cstdlib>
#include <cstring>
#include <string>

#include "doorlib/Door.h"
#include "doorlib/doorlib.h"

namespace {

std::string_view ViewOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The session's texts, kept so the pointers stay valid.
const doorlib::Session& Kept() {
    static doorlib::Session session;
    session = doorlib::CurrentSession();
    return session;
}

// Copied where a C caller may free() it.
char* Copied(const std::string& s) {
    char* copy = static_cast<char*>(std::malloc(s.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, s.data(), s.size());
    copy[s.size()] = '\0';
    return copy;
}

}  // namespace

extern "C" {

void door_set_title(const char* title) {
    doorlib::SetTitle(ViewOf(title));
}

void door_exit(int code) {
    doorlib::Exit(code);
}

void door_write(const char* text) {
    doorlib::Write(ViewOf(text));
}

void door_write_line(const char* text) {
    doorlib::WriteLine(ViewOf(text));
}

void door_set_color(int foreground, int background) {
    doorlib::SetColor(foreground, background);
}

void door_clear_screen(void) {
    doorlib::ClearScreen();
}

void door_goto_xy(int x, int y) {
    doorlib::GotoXY(x, y);
}

int door_read_key(void) {
    return static_cast<unsigned char>(doorlib::ReadKey());
}

int door_read_line(char* buffer, int size, int masked) {
    if (buffer == nullptr || size < 1) return 0;
    std::string line =
        doorlib::ReadLine(size - 1, masked ? doorlib::Echo::kMask : doorlib::Echo::kText);
    size_t n = std::min(line.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int door_menu(const char* prompt, const char* keys) {
    return static_cast<unsigned char>(doorlib::Menu(ViewOf(prompt), ViewOf(keys)));
}

int door_show_file(const char* path) {
    return doorlib::ShowFile(ViewOf(path)) ? 1 : 0;
}

const char* door_user_name(void) {
    static std::string kept;
    return (kept = Kept().userName).c_str();
}

const char* door_first_name(void) {
    static std::string kept;
    return (kept = Kept().firstName).c_str();
}

const char* door_alias(void) {
    static std::string kept;
    return (kept = Kept().alias).c_str();
}

const char* door_city(void) {
    static std::string kept;
    return (kept = Kept().city).c_str();
}

int door_node(void) {
    return Kept().node;
}

int door_security_level(void) {
    return Kept().securityLevel;
}

int door_minutes_allowed(void) {
    return Kept().minutesAllowed;
}

int door_minutes_left(void) {
    return doorlib::MinutesLeft();
}

long door_baud_rate(void) {
    return Kept().baudRate;
}

int door_ansi(void) {
    return Kept().ansi ? 1 : 0;
}

const char* door_config_line(int line) {
    static std::string kept;
    const doorlib::Session& s = Kept();
    kept = line == 3 ? s.configLine3 : line == 4 ? s.configLine4 : std::string();
    return kept.c_str();
}

void door_log(const char* line) {
    doorlib::Log(ViewOf(line));
}

int door_shared_read(const char* path, char** contents, size_t* length) {
    if (contents == nullptr) return 0;
    *contents = nullptr;
    std::string read;
    if (!doorlib::ReadSharedFile(ViewOf(path), &read)) return 0;
    *contents = Copied(read);
    if (*contents == nullptr) return 0;
    if (length != nullptr) *length = read.size();
    return 1;
}

int door_shared_update(const char* path, door_shared_edit edit, void* context) {
    if (edit == nullptr) return 0;
    return doorlib::UpdateSharedFile(ViewOf(path),
                                     [&](std::string& contents) {
                                         size_t length = 0;
                                         char* fresh = edit(contents.c_str(), contents.size(),
                                                            &length, context);
                                         if (fresh == nullptr) return false;
                                         contents.assign(fresh, length);
                                         std::free(fresh);
                                         return true;
                                     })
               ? 1
               : 0;
}

int door_shared_append_line(const char* path, const char* line, int keep_last) {
    return doorlib::AppendSharedLine(ViewOf(path), ViewOf(line), keep_last) ? 1 : 0;
}

}  // extern "C"
