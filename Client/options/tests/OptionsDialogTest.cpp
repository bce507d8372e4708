// CorvOpts driven as a person would: what the dialog shows, which entries it refuses (message and
// focus), and what a save writes, deletes or leaves untouched in the user's configuration key.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "OptionsTestSupport.h"

namespace optstest {
namespace {

// Adds nothing to OptionsTest, so each test here starts from its user key holding Version and uses
// its Apply and Shown to set and read values.
class OptionsDialogTest : public OptionsTest {};

// ---- opening ----

struct OpenCase {
    // Passed to SCOPED_TRACE, so a failing expectation names the case it came from.
    const char* name;
    // Written into either hive by Apply, in order, before the program starts.
    std::vector<Setting> settings;
    std::map<std::string, std::string> readings;  // uidriver reading -> value
};

// Each step is a verb and a control id that prints one reading line; the trailing space lets the
// caller append more steps directly.
const char kOpenSteps[] =
    "checked 201 checked 202 text 203 readonly 203 text 210 readonly 210 text 211 readonly 211 text 212 "
    "readonly 212 text 204 readonly 204 text 205 readonly 205 enabled 213 checked 206 checked 207 checked 208 "
    "checked 209 enabled 208 enabled 209 ";

// Each case checks what the dialog shows as it opens, then leaves with Cancel.
TEST_F(OptionsDialogTest, ShowsTheSettingsOfBothHives) {
    const OpenCase cases[] = {
        {"server-backed Brevik, user overrides",
         {M("DOVProduct", "A"), M("SSOOption", "D"), M("CVLMServer", "kw.example.com"), M("CVLMServerPort", 6060),
          M("DiaryOn", 1), M("DoAutoUpdate", 0), M("TimeOutMinutes", 240), U("LogLevel", 1),
          U("LogFile", "C:\\Rz\\x.log"), U("FailedLoginLockoutSeconds", 30)},
         {{"checked 201", "1"}, {"checked 202", "0"}, {"text 203", "C:\\\\Rz\\\\x.log"}, {"readonly 203", "0"},
          {"text 210", "240"}, {"readonly 210", "0"}, {"text 211", "30"}, {"text 212", "90"},
          {"text 204", "kw.example.com"}, {"readonly 204", "0"}, {"text 205", "6060"}, {"readonly 205", "0"},
          {"enabled 213", "1"}, {"checked 206", "0"}, {"checked 207", "1"}, {"checked 208", "1"},
          {"enabled 208", "1"}}},
        {"product E is read-only",
         {M("DOVProduct", "E"), M("SSOOption", "D"), M("CVLMServer", "kw.example.com"), M("TimeOutMinutes", 240)},
         {{"checked 202", "1"}, {"readonly 203", "1"}, {"text 210", ""}, {"readonly 210", "1"}, {"text 211", ""},
          {"readonly 211", "1"}, {"text 212", ""}, {"readonly 212", "1"}, {"text 204", ""}, {"readonly 204", "1"},
          {"text 205", ""}, {"readonly 205", "1"}, {"enabled 213", "0"}, {"checked 206", "1"},
          {"enabled 208", "0"}, {"enabled 209", "0"}, {"checked 208", "0"}, {"checked 209", "0"}}},
        {"local store, product without a diary",
         {M("DOVProduct", "C"), M("SSOOption", "A"), M("CVLMServer", "kw.example.com"), U("DiaryOn", 1)},
         {{"text 204", ""}, {"readonly 204", "1"}, {"text 205", ""}, {"readonly 205", "1"}, {"enabled 213", "0"},
          {"enabled 208", "0"}, {"enabled 209", "0"}, {"checked 208", "0"}, {"text 210", "120"},
          {"text 211", "900"}, {"text 212", "90"}}},
        {"values of the wrong type read as missing (automatic update's default is on)",
         {M("DOVProduct", "B"), M("DiaryOn", "1"), M("DoAutoUpdate", "1"), M("TimeOutMinutes", "240")},
         {{"checked 208", "0"}, {"checked 209", "1"}, {"checked 206", "1"}, {"text 210", "120"}}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp runs once per test, so each case calls Remove on both saved keys and
        // SetUp again before applying its own settings.
        m_savedUser.Remove();
        m_savedMachine.Remove();
        SetUp();
        Apply(c.settings);
        OptionsProgram program;
        // A zero pid means CorvOpts.exe did not start, and Drive would then return only a failure
        // line.
        ASSERT_NE(0u, program.pid());
        // Window finds the dialog by its caption, which carries the Version the fixture writes;
        // click 2 is the dialog's Cancel button (IDCANCEL), and gone is the step for its closing.
        const auto lines = program.Drive(Window(kCaption) + kOpenSteps + "click 2 gone");
        // Example: LogFile set to C:\Rz\x.log reads back as C:\\Rz\\x.log, because uidriver prints
        // each backslash doubled.
        for (const auto& [reading, value] : c.readings) EXPECT_EQ(value, Reading(lines, reading)) << reading;
        // On failure, the joined output lines show which step went wrong.
        EXPECT_EQ(0, program.Wait()) << Joined(lines);
        // These cases set TimeOutMinutes, if at all, only in the machine key, so its absence from
        // the user key shows Cancel wrote nothing.
        EXPECT_EQ("-", Shown(user, "TimeOutMinutes")) << "Cancel writes nothing";
    }
}

TEST_F(OptionsDialogTest, IsShownInTheTaskBar) {
    OptionsProgram program;
    const auto lines = program.Drive(Window(kCaption));
    // "#32770" is the window class of a standard Windows dialog box.
    HWND dialog = FindWindowA("#32770", kCaption);
    ASSERT_TRUE(dialog) << Joined(lines);
    // WS_EX_APPWINDOW gives a top-level window its own taskbar button.
    EXPECT_TRUE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    // Escape dismisses the dialog, after which the program is expected to exit with 0.
    program.Drive(Window(kCaption) + "key escape gone");
    EXPECT_EQ(0, program.Wait());
}

// ---- validation ----

struct RefusalCase {
    // Control id of the field under test, compared as text with the focus reading after the
    // refusal.
    const char* field;
    // Wrapped in double quotes in the settext step, so an empty or blank entry still reaches the
    // field as one argument.
    const char* input;
    const char* message;
};

// One running program takes every refusal in turn: each must show its message, leave the dialog
// open and put focus back on the refused field.
TEST_F(OptionsDialogTest, RefusesEachFieldWithItsMessageAndFocus) {
    const char* server = "The Network configuration requires the host name or for pre 4.0 Servers, the IP Address "
                         "of the login server.";
    const char* port = "Please enter a server port between 0 and 65535.";
    const char* minutes = "Please enter a timeout value between 20 minutes and 600 minutes (10 hours)";
    const char* seconds = "Please enter a timeout value greater than 10 seconds ";
    const char* days = "Please enter a inactive days lockout value greater than 14 days";
    // For the port, 65536 is one past the highest value the save tests accept (65535); 99999999999
    // does not fit in 32 bits, for port, minutes and seconds alike.
    const RefusalCase cases[] = {
        {"204", "", server},        {"204", "   ", server},       {"205", "abc", port},
        {"205", "12a", port},       {"205", "-5", port},          {"205", "65536", port},
        {"205", "99999999999", port}, {"210", "", minutes},       {"210", "   ", minutes},
        {"210", "abc", minutes},    {"210", "12a", minutes},      {"210", "19", minutes},
        {"210", "601", minutes},    {"210", "-5", minutes},       {"210", "99999999999", minutes},
        {"211", "9", seconds},      {"211", "-5", seconds},       {"211", "", seconds},
        {"211", "99999999999", seconds}, {"212", "14", days},     {"212", "-1", days},
        {"212", "abc", days},
    };
    // Product A with option D leaves server and port editable, as the first opening case shows, so
    // those fields can be refused too.
    Apply({M("DOVProduct", "A"), M("SSOOption", "D"), M("CVLMServer", "kw.example.com")});
    OptionsProgram program;
    // Accepted values for the five checked fields, typed again before every case so only the field
    // under test is wrong.
    const std::string valid =
        "settext 204 kw.example.com settext 205 5050 settext 210 120 settext 211 900 settext 212 90 ";
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.input + "'");
        // Click 1 is OK; the error box is found by its caption, its message read from the control
        // with id -1 and dismissed with its button 1, and focus then reports the focused control's
        // id in the main dialog.
        const auto lines = program.Drive(Window(kCaption) + valid + "settext " + c.field + " \"" + c.input +
                                         "\" click 1 " + Window(kErrorCaption) + "text -1 click 1 gone " +
                                         Window(kCaption) + "focus");
        EXPECT_EQ(c.message, Reading(lines, "text -1")) << Joined(lines);
        EXPECT_EQ(c.field, Reading(lines, "focus")) << Joined(lines);
        // A refusal must not end the program, since the later cases reuse the same process.
        ASSERT_TRUE(program.Running());
    }

    // Logging on with an empty log file, after the other fields passed.
    const auto lines = program.Drive(Window(kCaption) + valid + "click 201 settext 203 \"  \" click 1 " +
                                     Window(kErrorCaption) + "text -1 click 1 gone " + Window(kCaption) + "focus");
    // Reached only after the valid fields pass: click 201 turns logging on, and the blank log file
    // is then refused; the backslashes are doubled as uidriver prints them.
    EXPECT_EQ("Please enter the client log file path and filename (for example, C:\\\\Rz\\\\CorvCli.log)",
              Reading(lines, "text -1"));
    EXPECT_EQ("203", Reading(lines, "focus"));
    EXPECT_TRUE(program.Running());
    // Even after every refusal above, the user key lacks both values a save could have written.
    EXPECT_EQ("-", Shown(user, "LogLevel")) << "a refused save writes nothing";
    EXPECT_EQ("-", Shown(user, "TimeOutMinutes"));
}

// Turning logging on fills the log file field with CorvCli.log inside the machine key's ExportDir.
TEST_F(OptionsDialogTest, TurningLoggingOnProposesTheExportFolder) {
    const struct {
        const char* exportDir;
        const char* proposal;
    } cases[] = {
        {"C:\\Exports", "C:\\\\Exports\\\\CorvCli.log"},
        {"%CORV_UNDEFINED_VARIABLE%\\exp", "%CORV_UNDEFINED_VARIABLE%\\\\exp\\\\CorvCli.log"},
    };
    // The second case shows an undefined environment variable left as written in the proposal, not
    // expanded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportDir);
        // Only the user key is removed before SetUp here; each case sets ExportDir in the machine
        // key anew.
        m_savedUser.Remove();
        SetUp();
        Apply({M("DOVProduct", "A"), M("ExportDir", c.exportDir, REG_EXPAND_SZ)});
        OptionsProgram program;
        const auto lines = program.Drive(Window(kCaption) + "readonly 203 click 201 text 203 readonly 203 "
                                                            "click 202 readonly 203 click 2 gone");
        // Six lines come back; the second to fifth are the four readings in order, so they are
        // checked by position.
        ASSERT_EQ(6u, lines.size()) << Joined(lines);
        // Field 203 is read-only while logging is off, editable after click 201, and read-only
        // again after click 202.
        EXPECT_EQ("readonly 203 1", lines[1]);
        EXPECT_EQ(std::string("text 203 ") + c.proposal, lines[2]);
        EXPECT_EQ("readonly 203 0", lines[3]);
        EXPECT_EQ("readonly 203 1", lines[4]);
        EXPECT_EQ(0, program.Wait());
    }
}

// ---- what a save writes ----

struct SaveCase {
    const char* name;
    std::vector<Setting> settings;
    // When true, the machine key is not created, so the save runs against the user hive alone.
    bool bNoMachineKey;
    // uidriver steps run between opening and OK; they may be empty.
    std::string steps;
    std::map<std::string, std::string> expected;  // user value -> Shown(), "-" for missing
};

// Each case opens the dialog, runs its steps, saves with OK, confirms "Save Complete", then
// compares the listed user values.
TEST_F(OptionsDialogTest, SaveWritesDeletesOrLeavesEachUserValue) {
    // 3 + 1990 + 4 = 1997 characters.
    const std::string longPath = "C:\\" + std::string(1990, 'x') + ".log";
    // Example: with machine 120 and user 90, typing 120 deletes the user value, while typing " 121
    // " writes 121, so surrounding spaces are trimmed.
    const SaveCase cases[] = {
        {"minutes equal to the machine value delete the override",
         {M("DOVProduct", "A"), M("TimeOutMinutes", 120), U("TimeOutMinutes", 90)},
         false, "settext 210 120", {{"TimeOutMinutes", "-"}}},
        {"minutes that differ are written",
         {M("DOVProduct", "A"), M("TimeOutMinutes", 120), U("TimeOutMinutes", 90)},
         false, "settext 210 \" 121 \"", {{"TimeOutMinutes", "121"}}},
        {"without a machine key, diary and update chosen on are deleted",
         {U("DOVProduct", "A"), U("DiaryOn", 0), U("DoAutoUpdate", 0)},
         true, "click 208 click 206", {{"DiaryOn", "-"}, {"DoAutoUpdate", "-"}, {"TimeOutMinutes", "120"}}},
        {"diary and update chosen off against a machine on are written",
         {M("DOVProduct", "H"), M("DiaryOn", 1), M("DoAutoUpdate", 1)},
         false, "click 209 click 207", {{"DiaryOn", "0"}, {"DoAutoUpdate", "0"}}},
        {"seconds and days: written when they differ from the effective value, never deleted",
         {M("DOVProduct", "A"), M("TimeOutMinutes", 120), U("FailedLoginLockoutSeconds", 900)},
         false, "settext 211 900 settext 212 30",
         {{"FailedLoginLockoutSeconds", "900"}, {"InactiveDaysLockout", "30"}, {"TimeOutMinutes", "-"}}},
        {"logging turned off deletes LogLevel; an emptied log file is deleted",
         {M("DOVProduct", "A"), U("LogLevel", 1), U("LogFile", "C:\\Rz\\old.log")},
         false, "click 202 settext 203 \"\"", {{"LogLevel", "-"}, {"LogFile", "-"}}},
        {"logging turned on writes 1; a log file differing only in case is untouched",
         {M("DOVProduct", "A"), U("LogFile", "C:\\Rz\\Corv.log")},
         false, "click 201 settext 203 \"  c:\\rz\\CORV.LOG  \"", {{"LogLevel", "1"}, {"LogFile", "C:\\Rz\\Corv.log"}}},
        {"a 2,000-character log path is written whole",
         {M("DOVProduct", "A")}, false, "click 201 settext 203 " + longPath,
         {{"LogLevel", "1"}, {"LogFile", longPath}}},
        {"a server differing from the machine's only in case, and the machine's port, delete the overrides",
         {M("DOVProduct", "A"), M("SSOOption", "D"), M("CVLMServer", "KW.Example.com"), M("CVLMServerPort", 6060),
          U("CVLMServer", "other.example.com"), U("CVLMServerPort", 7070)},
         false, "settext 204 \"  kw.example.COM \" settext 205 6060", {{"CVLMServer", "-"}, {"CVLMServerPort", "-"}}},
        {"another server is written trimmed; an empty port is 0",
         {M("DOVProduct", "A"), M("SSOOption", "D"), M("CVLMServer", "kw.example.com"), M("CVLMServerPort", 6060)},
         false, "settext 204 \" new.example.com \" settext 205 \"\"",
         {{"CVLMServer", "new.example.com"}, {"CVLMServerPort", "0"}}},
        {"the lowest minutes, seconds and days and the highest port are accepted",
         {M("DOVProduct", "A"), M("SSOOption", "D"), M("CVLMServer", "kw.example.com")},
         false, "settext 210 20 settext 211 10 settext 212 15 settext 205 65535",
         {{"TimeOutMinutes", "20"}, {"FailedLoginLockoutSeconds", "10"}, {"InactiveDaysLockout", "15"},
          {"CVLMServerPort", "65535"}, {"CVLMServer", "-"}}},
        {"the highest minutes are accepted", {M("DOVProduct", "A")}, false, "settext 210 600",
         {{"TimeOutMinutes", "600"}}},
        {"product E saves only logging, log file and update",
         {M("DOVProduct", "E"), M("SSOOption", "D"), M("DoAutoUpdate", 1), U("TimeOutMinutes", 90),
          U("CVLMServer", "kw.example.com")},
         false, "click 201 settext 203 C:\\Rz\\e.log click 207",
         {{"LogLevel", "1"}, {"LogFile", "C:\\Rz\\e.log"}, {"DoAutoUpdate", "0"}, {"TimeOutMinutes", "90"},
          {"CVLMServer", "kw.example.com"}, {"DiaryOn", "-"}, {"FailedLoginLockoutSeconds", "-"},
          {"InactiveDaysLockout", "-"}, {"CVLMServerPort", "-"}}},
        {"nothing changed writes nothing",
         {M("DOVProduct", "A"), M("TimeOutMinutes", 120), M("DiaryOn", 1), M("DoAutoUpdate", 1)},
         false, "",
         {{"TimeOutMinutes", "-"}, {"DiaryOn", "-"}, {"DoAutoUpdate", "-"}, {"FailedLoginLockoutSeconds", "-"},
          {"InactiveDaysLockout", "-"}, {"LogLevel", "-"}}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_savedUser.Remove();
        m_savedMachine.Remove();
        SetUp();
        // Unless the case asks otherwise, the machine key exists; without it, the third case still
        // expects TimeOutMinutes written as 120 although nothing was typed there.
        if (!c.bNoMachineKey) machine.Create();
        Apply(c.settings);
        OptionsProgram program;
        // Steps strings end without a space, hence the leading one before click 1; the second
        // window is the confirmation box, whose text is read and whose button 1 dismisses it.
        const auto lines = program.Drive(Window(kCaption) + c.steps + " click 1 " + Window(kOptionsCaption) +
                                         "text -1 click 1");
        EXPECT_EQ("Save Complete", Reading(lines, "text -1")) << Joined(lines);
        // Once the confirmation is dismissed, the program ends by itself with exit code 0.
        EXPECT_EQ(0, program.Wait());
        // Shown gives "-" for a missing value, the decimal number of a DWORD and the text of a
        // string.
        for (const auto& [name, value] : c.expected) EXPECT_EQ(value, Shown(user, name.c_str())) << name;
    }
}

}  // namespace
}  // namespace optstest
