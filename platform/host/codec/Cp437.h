// Code page 437, the PC's character set, and Unicode: the glyph the PC shows for every byte
// (0-31 and 127 included, as its video adapter draws them), and the way back for text
// typed on a Unicode terminal. Shared by the sysop screen, the headless copy on standard
// error and the tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::host {

// The glyph of a byte as the PC's text screen shows it. Never a control character: 0
// shows as a blank, 255 as a no-break space.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte whose glyph is cp; ASCII maps to itself. False when code page 437 has none.
bool UnicodeToCp437(char32_t cp, uint8_t* byte);

// Appends cp to out in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Every byte as its glyph, in UTF-8. Control bytes become glyphs too, so the result is
// safe to write on any terminal.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace pc::host
