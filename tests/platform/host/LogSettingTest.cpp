// The session log's setting as the sysop writes it, on the command line or in DOORLIB_LOG.
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "doorlib/session/DoorOptions.h"
#include "platform/host/log/LogSetting.h"

namespace {

using pc::host::LogSetting;
using Kind = LogSetting::Kind;

TEST(LogSetting, EachFormAndEachMistake) {
    const struct {
        const char* text;
        Kind kind;
        int facility;
        const char* path;
        const char* warning;  // "" none
    } cases[] = {
        {"", Kind::kSyslog, LOG_USER, "", ""},
        {"syslog", Kind::kSyslog, LOG_USER, "", ""},
        {"SysLog", Kind::kSyslog, LOG_USER, "", ""},
        {"syslog:local3", Kind::kSyslog, LOG_LOCAL3, "", ""},
        {"SYSLOG:DAEMON", Kind::kSyslog, LOG_DAEMON, "", ""},
        {"syslog:user", Kind::kSyslog, LOG_USER, "", ""},
        {"none", Kind::kNone, LOG_USER, "", ""},
        {"NONE", Kind::kNone, LOG_USER, "", ""},
        {"/var/log/beckon.log", Kind::kFile, LOG_USER, "/var/log/beckon.log", ""},
        {"/", Kind::kFile, LOG_USER, "/", ""},
        // A relative path would land wherever the BBS runs the door.
        {"beckon.log", Kind::kSyslog, LOG_USER, "",
         "DOORLIB_LOG 'beckon.log' is not syslog, syslog:FACILITY, none or an absolute path; "
         "the log goes to syslog"},
        {"syslog:local8", Kind::kSyslog, LOG_USER, "",
         "DOORLIB_LOG 'syslog:local8': facility 'local8' is not user, daemon or local0-local7; "
         "the log goes to syslog as user"},
        {"syslog:", Kind::kSyslog, LOG_USER, "",
         "DOORLIB_LOG 'syslog:': facility '' is not user, daemon or local0-local7; the log goes "
         "to syslog as user"},
        {"file", Kind::kSyslog, LOG_USER, "",
         "DOORLIB_LOG 'file' is not syslog, syslog:FACILITY, none or an absolute path; the log "
         "goes to syslog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogSetting s = pc::host::ParseLogSetting(c.text, "DOORLIB_LOG");
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.facility, c.facility);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.warning, c.warning);
    }
}

// -LOG after the configuration file wins over DOORLIB_LOG, the last -LOG over the others;
// and the node -N names labels the lines before the session says its own. The command line
// as the library reads it for the host (CommandLineSettingsOf), the setting as the host
// makes it.
TEST(LogSetting, TheCommandLineWinsAndNamesTheNode) {
    const std::string longPath = "/tmp/" + std::string(300, 'x');
    const struct {
        std::vector<std::string> args;  // after the program's name
        const char* env;                // DOORLIB_LOG, nullptr unset
        Kind kind;
        const char* path;
        bool warned;
        int node;
    } cases[] = {
        {{"BECKON.CFG"}, nullptr, Kind::kSyslog, "", false, -1},
        {{"BECKON.CFG"}, "/tmp/a.log", Kind::kFile, "/tmp/a.log", false, -1},
        {{"BECKON.CFG", "-LOG", "none"}, "/tmp/a.log", Kind::kNone, "", false, -1},
        {{"BECKON.CFG", "-log", "/tmp/b.log", "-N", "4"},
         nullptr,
         Kind::kFile,
         "/tmp/b.log",
         false,
         4},
        {{"BECKON.CFG", "-LOG", "/tmp/b.log", "-LOG", "/tmp/c.log"},
         nullptr,
         Kind::kFile,
         "/tmp/c.log",
         false,
         -1},
        {{"BECKON.CFG", "-D", "x", "-LOG"}, "none", Kind::kSyslog, "", true, -1},
        // Parameter 1 is the configuration file, whatever it is called.
        {{"-LOG", "none"}, nullptr, Kind::kSyslog, "", false, -1},
        {{"BECKON.CFG", "-NODE", "12", "-LOG", "relative"}, nullptr, Kind::kSyslog, "", true, 12},
        {{"BECKON.CFG", "-N", "x"}, nullptr, Kind::kSyslog, "", false, -1},
        {{"BECKON.CFG", "-N"}, nullptr, Kind::kSyslog, "", false, -1},
        {{"BECKON.CFG", "-N", "99999"}, nullptr, Kind::kSyslog, "", false, -1},
        // An option's value is the next word, whatever it is, as the door reads it.
        {{"BECKON.CFG", "-D", "-LOG", "/tmp/d.log"}, nullptr, Kind::kSyslog, "", false, -1},
        {{"BECKON.CFG", "-LOG", "-N", "4"}, nullptr, Kind::kSyslog, "", true, -1},
        // Longer than a DOS text: kept whole.
        {{"BECKON.CFG", "-LOG", longPath}, nullptr, Kind::kFile, longPath.c_str(), false, -1},
    };
    const char* saved = std::getenv("DOORLIB_LOG");
    std::string before = saved != nullptr ? saved : "";
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + (c.env != nullptr ? std::string("DOORLIB_LOG=") + c.env : ""));
        if (c.env != nullptr) {
            setenv("DOORLIB_LOG", c.env, 1);
        } else {
            unsetenv("DOORLIB_LOG");
        }
        std::vector<std::string> words = {"beckon"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        pc::CommandLineSettings settings = CommandLineSettingsOf(argc, argv.data());
        LogSetting s = pc::host::LogSettingOf(settings.log);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(!s.warning.empty(), c.warned) << s.warning;
        EXPECT_EQ(settings.node, c.node);
    }
    if (saved != nullptr) {
        setenv("DOORLIB_LOG", before.c_str(), 1);
    } else {
        unsetenv("DOORLIB_LOG");
    }
}

}  // namespace
