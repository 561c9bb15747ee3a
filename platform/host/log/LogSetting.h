// Where the session log goes, from DOORLIB_LOG or the command line's "-LOG TARGET" (which
// wins, as -CHARSET does over its variable):
//
//   unset, empty, "syslog"   syslog, facility user
//   "syslog:FACILITY"        syslog, facility user, daemon or local0 .. local7
//   "none"                   nowhere
//   "/path/to/file"          that file, appended to (an absolute path, nothing else)
//
// Keywords in any case. Anything else is a mistake that must not cost the sysop the log:
// syslog, with a warning that says what was chosen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CommandLineSettings.h"

namespace pc::host {

struct LogSetting {
    enum class Kind : uint8_t { kSyslog, kFile, kNone };
    Kind kind = Kind::kSyslog;
    int facility = 1 << 3;  // LOG_USER
    std::string path;       // kFile
    std::string warning;    // why the text was not taken as it stands
};

// named: where the text came from ("DOORLIB_LOG", "-LOG"), for the warning.
LogSetting ParseLogSetting(const std::string& text, const std::string& named);
// The program's setting: the command line's -LOG (as the library read it) when it is given,
// else DOORLIB_LOG.
LogSetting LogSettingOf(const OptionValue& option);

}  // namespace pc::host
