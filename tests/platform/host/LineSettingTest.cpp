// The one reading of a DOORLIB_COMn value: what each form gives, and what is wrong with
// each malformed one, in the words the sysop reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/line/LineSetting.h"

namespace {

using pc::host::LineSetting;
using pc::host::ParseLineSetting;
using Form = LineSetting::Form;

// These texts are compared whole, so a change to the parser's wording has to be made here too, and
// for this one also in the console text LineFactoryTest expects.
const std::string kNotUnderstood =
    "not understood; use a device path, stdio, fd:N, fd:IN,OUT or listen:HOST:PORT, fd:N and "
    "listen: optionally followed by ,telnet";
// One text covers a missing number, a sign, a space, trailing letters and a value too large for an
// int.
const std::string kDescriptors = "fd: needs a descriptor number, or two as fd:IN,OUT";
// Both ends of the range are valid: port 0 and port 65535 are read below, while 65536 gets this
// error.
const std::string kListen = "listen: needs HOST:PORT with a port number 0-65535";
// Given for a device path, for stdio and for a descriptor pair, each of which is otherwise well
// formed.
const std::string kTelnetOnly = "telnet is spoken only on fd:N and listen:HOST:PORT";

TEST(ParseLineSetting, ReadsEachFormWithItsParts) {
    // Every row spells out all the parts, also those its form does not use, so a value that leaks
    // into the wrong part fails.
    const struct {
        const char* text;
        Form form;
        const char* path;
        // -1 means not given, as 0 is a descriptor in its own right (fd:0). Numbers are read as
        // decimal, so fd:007 gives 7, and 2147483647 is the largest accepted.
        int in, out;
        // Empty when no host is written, with or without the extra colon: listen::2323 and
        // listen:2323 read the same. The brackets around an IPv6 address are taken off, so [::1]
        // gives ::1.
        const char* host;
        // Kept as text but without leading zeros: 065535 gives 65535.
        const char* port;
        bool telnet;
    } cases[] = {
        {"/dev/ttyS0", Form::kDevice, "/dev/ttyS0", -1, -1, "", "", false},
        {"/dev/pts/7", Form::kDevice, "/dev/pts/7", -1, -1, "", "", false},
        // A path may hold a comma; only a last ",telnet" is an option (refused below).
        {"/tmp/com,1", Form::kDevice, "/tmp/com,1", -1, -1, "", "", false},
        {"/tmp/a,telnetx", Form::kDevice, "/tmp/a,telnetx", -1, -1, "", "", false},
        {"stdio", Form::kStdio, "", -1, -1, "", "", false},
        {"fd:3", Form::kDescriptor, "", 3, -1, "", "", false},
        {"fd:0", Form::kDescriptor, "", 0, -1, "", "", false},
        {"fd:007", Form::kDescriptor, "", 7, -1, "", "", false},
        {"fd:2147483647", Form::kDescriptor, "", 2147483647, -1, "", "", false},
        {"fd:3,telnet", Form::kDescriptor, "", 3, -1, "", "", true},
        {"fd:3,4", Form::kDescriptorPair, "", 3, 4, "", "", false},
        {"fd:0,1", Form::kDescriptorPair, "", 0, 1, "", "", false},
        {"listen:127.0.0.1:2323", Form::kListen, "", -1, -1, "127.0.0.1", "2323", false},
        {"listen:0.0.0.0:23,telnet", Form::kListen, "", -1, -1, "0.0.0.0", "23", true},
        {"listen::2323", Form::kListen, "", -1, -1, "", "2323", false},
        {"listen:2323", Form::kListen, "", -1, -1, "", "2323", false},
        {"listen:[::1]:2323", Form::kListen, "", -1, -1, "::1", "2323", false},
        {"listen:localhost:0", Form::kListen, "", -1, -1, "localhost", "0", false},
        {"listen::065535", Form::kListen, "", -1, -1, "", "65535", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LineSetting s = ParseLineSetting(c.text);
        // An empty error is what marks a value as well read.
        EXPECT_EQ(s.error, "");
        EXPECT_EQ(s.form, c.form);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.in, c.in);
        EXPECT_EQ(s.out, c.out);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.telnet, c.telnet);
        // Of the forms in this table only a device path is not a caller's connection by its form
        // alone.
        EXPECT_EQ(s.CallersByForm(), c.form != Form::kDevice);
    }
}

// A malformed value keeps the form its beginning names, so a caller's connection written
// wrong still opens the port and says what is wrong.
TEST(ParseLineSetting, RefusesEveryMalformedValueAndSaysWhy) {
    // The character after the comma decides how fd:3,... is read. In fd:3,4x the digit makes it a
    // pair with a bad second number, while in fd:3,-4 the minus makes -4 an unknown option of a
    // single descriptor. After a full pair, as in fd:3,4,5, the third part can only be an option,
    // even when it is a number. Names are matched exactly, so STDIO, TELNET and a leading space
    // are refused.
    const struct {
        const char* text;
        Form form;
        std::string error;
    } cases[] = {
        {"", Form::kNone, "set but empty (unset it for the default serial port)"},
        {"COM1", Form::kNone, kNotUnderstood},
        {"ttyS0", Form::kNone, kNotUnderstood},
        {"dev/ttyS0", Form::kNone, kNotUnderstood},
        {" stdio", Form::kNone, kNotUnderstood},
        {"STDIO", Form::kNone, kNotUnderstood},
        {"stdiox", Form::kNone, kNotUnderstood},
        {",telnet", Form::kNone, kNotUnderstood},
        {"telnet", Form::kNone, kNotUnderstood},
        {"/dev/ttyS0,telnet", Form::kDevice, kTelnetOnly},
        {"stdio,telnet", Form::kStdio, kTelnetOnly},
        {"stdio,", Form::kStdio, "a comma with no option after it (only telnet is known)"},
        {"stdio,raw", Form::kStdio, "unknown option 'raw' (only telnet is known)"},
        {"fd:", Form::kDescriptor, kDescriptors},
        {"fd:x", Form::kDescriptor, kDescriptors},
        {"fd:3x", Form::kDescriptor, kDescriptors},
        {"fd:+3", Form::kDescriptor, kDescriptors},
        {"fd: 3", Form::kDescriptor, kDescriptors},
        {"fd:-1", Form::kDescriptor, kDescriptors},
        {"fd:99999999999", Form::kDescriptor, kDescriptors},
        {"fd:2147483648", Form::kDescriptor, kDescriptors},
        {"fd:,4", Form::kDescriptor, kDescriptors},
        {"fd:,telnet", Form::kDescriptor, kDescriptors},
        {"fd:3,4x", Form::kDescriptorPair, kDescriptors},
        {"fd:3,", Form::kDescriptor, "a comma with no option after it (only telnet is known)"},
        {"fd:3,,telnet", Form::kDescriptor,
         "a comma with no option after it (only telnet is known)"},
        {"fd:3,telnet,", Form::kDescriptor,
         "a comma with no option after it (only telnet is known)"},
        {"fd:3,bogus", Form::kDescriptor, "unknown option 'bogus' (only telnet is known)"},
        {"fd:3,raw", Form::kDescriptor, "unknown option 'raw' (only telnet is known)"},
        {"fd:3,-4", Form::kDescriptor, "unknown option '-4' (only telnet is known)"},
        {"fd:3,TELNET", Form::kDescriptor, "unknown option 'TELNET' (only telnet is known)"},
        {"fd:3,telnet,telnet", Form::kDescriptor, "telnet given twice"},
        {"fd:3,4,5", Form::kDescriptorPair, "unknown option '5' (only telnet is known)"},
        {"fd:3,4,telnet", Form::kDescriptorPair, kTelnetOnly},
        {"fd:0,1,telnet", Form::kDescriptorPair, kTelnetOnly},
        {"listen:", Form::kListen, kListen},
        {"listen::", Form::kListen, kListen},
        {"listen:127.0.0.1:", Form::kListen, kListen},
        {"listen:127.0.0.1:65536", Form::kListen, kListen},
        {"listen:host:99999", Form::kListen, kListen},
        {"listen:127.0.0.1:http", Form::kListen, kListen},
        {"listen:127.0.0.1:-1", Form::kListen, kListen},
        {"listen:,telnet", Form::kListen, kListen},
        {"listen::23,", Form::kListen, "a comma with no option after it (only telnet is known)"},
        {"listen::23,raw", Form::kListen, "unknown option 'raw' (only telnet is known)"},
    };
    // Each row checks the refusal, its wording and the form together, because a parser that found
    // the right error but dropped the form to kNone would lose what kind of line was meant.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LineSetting s = ParseLineSetting(c.text);
        EXPECT_FALSE(s.Good());
        EXPECT_EQ(s.error, c.error);
        // For stdio,raw the form stays kStdio although the option is bad; kNone is left for values
        // whose beginning matches no form, such as COM1 or stdiox.
        EXPECT_EQ(s.form, c.form);
    }
}

}  // namespace
