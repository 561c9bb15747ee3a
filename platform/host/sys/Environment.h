// The program's environment variables, read as strings.
#pragma once

#include <string>

namespace pc::host {

// The variable's value, or false when it is unset (set and empty is true and "").
bool GetEnvironment(const char* name, std::string* value);
// The variable's value, "" when it is unset.
std::string Environment(const char* name);

}  // namespace pc::host
