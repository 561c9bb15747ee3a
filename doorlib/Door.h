// The door kit's C++ interface: what a door program calls, from its start to its exit.
//
// A door is started by a BBS for one caller, with the same command line as every door of
// the kit: DOOR CONFIGFILE [/L] [-D DROPFILE] [-N NODE] [-S SOCKET] [-CHARSET NAME]
// [-LOG TARGET]. Start reads it, the configuration file and the drop file, opens the
// caller's line, and puts up the sysop's screen. Text is code page 437, as on a DOS BBS;
// a UTF-8 caller gets it translated. Any wait for the caller keeps the session's
// watchdogs: a caller who hangs up, three idle minutes or the time limit end the door.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace doorlib {

// The PC's sixteen text colours; backgrounds take 0-7 (8 and up blink).
enum Color : int {
    kBlack,
    kBlue,
    kGreen,
    kCyan,
    kRed,
    kMagenta,
    kBrown,
    kLightGray,
    kDarkGray,
    kLightBlue,
    kLightGreen,
    kLightCyan,
    kLightRed,
    kLightMagenta,
    kYellow,
    kWhite,
};

// The caller's session as the drop file gave it.
struct Session {
    std::string userName;
    std::string firstName;
    std::string alias;
    std::string city;
    int node = 1;
    int securityLevel = 0;
    int minutesAllowed = 0;
    long baudRate = 0;  // 0: a local session, the sysop at the keyboard
    bool ansi = false;  // the caller's terminal takes ANSI colours and cursor moves
    // The configuration file's lines 3 and 4, the door's own to use.
    std::string configLine3;
    std::string configLine4;
};

// The first call: reads the command line, the configuration and drop files, and opens the
// caller's line. name is the door's name in the session log and on the status bar. A
// set-up error (no drop file, a line that cannot be had) ends the program with a message
// and exit code 0, as every door of the kit does.
void Start(int argc, char** argv, std::string_view name);

// The door's name on the status bar, for doorwatch and in the session log, in place of the
// name Start was given.
void SetTitle(std::string_view title);

// Ends the door: the caller's line drained and closed, the terminals given back. Returning
// from main, or exit(), ends the door as Exit does, with the same code.
[[noreturn]] void Exit(int code = 0);

// Output to both sides, the sysop's screen and the caller's.
void Write(std::string_view text);
void WriteLine(std::string_view text = {});
// A caller without ANSI gets no colours, and neither does the sysop's screen.
void SetColor(int foreground, int background = kBlack);
// Clears the session window, cursor top left; the sysop's status bar stays.
void ClearScreen();
// Column x (1-80), row y (1-23) of the session window.
void GotoXY(int x, int y);

// The next key from either side (the sysop's function keys are carried out meanwhile).
char ReadKey();

enum class Echo { kText, kMask };
// A line of text the caller types, ENTER ending it: at most maxLength characters (1-255),
// BACKSPACE taking one back, echoed as typed or as '*'. The line end goes out too.
std::string ReadLine(int maxLength, Echo echo = Echo::kText);

// A menu of hot keys: writes the prompt, waits for one of keys (letters in any case,
// '\r' for ENTER), echoes it with a line end and gives it, letters upper-cased.
char Menu(std::string_view prompt, std::string_view keys);

// Shows a text or ANSI file to both sides, pausing after each screenful for a key (S or N
// stops it). An end-of-file mark (26) ends the text, as it ends a DOS file. False when
// the file cannot be read; the session log then says why.
bool ShowFile(std::string_view path);

// The session, as the drop file gave it.
Session CurrentSession();
// Minutes the caller has left; 0 or less when the time is up.
int MinutesLeft();

// A line in the session log, after the node's number, as the library's own.
void Log(std::string_view line);

// A file that every node shares. Reading sees the file as the last writer left it, never a
// part of a write; a missing file is empty. An update holds the file's lock (a file beside
// it, PATH.lock) from its read to its write, so updates from several nodes at once each
// see the one before: edit changes the contents, false leaves the file as it is. The new
// contents are written beside the file (PATH.new) and renamed over it. False when the file
// cannot be read or written, or the lock is not had within ten seconds; the session log
// then says why.
bool ReadSharedFile(std::string_view path, std::string* contents);
bool UpdateSharedFile(std::string_view path,
                      const std::function<bool(std::string& contents)>& edit);
// An update that adds a line (CR LF ended) and keeps the last keepLast lines (0: all).
bool AppendSharedLine(std::string_view path, std::string_view line, int keepLast = 0);

}  // namespace doorlib
