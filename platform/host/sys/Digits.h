// Decimal numbers in outside text: names in folders, settings, descriptors.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::host {

// Digits alone (no sign, blank or base prefix; leading zeros allowed) whose value is at
// most maximum, into *value. False, *value untouched, for anything else, a number too
// large for 64 bits too.
bool ParseDigits(std::string_view text, uint64_t maximum, uint64_t* value);

}  // namespace pc::host
