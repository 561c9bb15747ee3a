// Between the kit's strings and the library's Text of at most 255 bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace doorlib::kit {

// A text of any length written through DoorWrite, 255 bytes at a time.
void WritePieces(std::string_view text);
// A name for the DOS calls; false when it is longer than a DOS name can be or holds a NUL.
bool NameText(std::string_view name, Text* text);

}  // namespace doorlib::kit
