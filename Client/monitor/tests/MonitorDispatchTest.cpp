// The dispatcher's logic in this process: the tokenizer, the keyword table over a recording set
// of commands, the line queue, the credential export's path rule and the timers' schedules.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CredentialExportPath.h"
#include "DownloadedUpdateProgram.h"
#include "HeldExports.h"
#include "MonitorCommandLine.h"
#include "MonitorDispatcher.h"
#include "MonitorLineQueue.h"
#include "RemoveUserConfiguration.h"
#include "SessionTickPlan.h"
#include "UpdateCheckInterval.h"

namespace {

using Tokens = std::vector<std::string>;

// Leading and trailing blanks of every kind, including \v and \f, are cut and the text is
// lowercased. The double space inside the line is kept, and a null line or an all-blank line gives
// an empty string.
TEST(MonitorCommandLine, NormalizesCaseAndBlanks) {
    EXPECT_EQ(NormalizeMonitorCommand(" \t\r\n\v\fShutDown  C:\\Exports\\DOV1.AL3 \r\n"),
              "shutdown  c:\\exports\\dov1.al3");
    EXPECT_EQ(NormalizeMonitorCommand(nullptr), "");
    EXPECT_EQ(NormalizeMonitorCommand(" \t "), "");
}

// A quote is never kept as a delimiter, and blanks inside quotes stay in the token. Quoted and
// unquoted pieces join into one token, so x"a b"y becomes "xa by". An unbalanced quote runs to the
// end of the line. A line that is only a quote yields one empty token, but a trailing quote after
// text adds none. The quote count after "a b" decides whether quoting is still on at the next
// blank: four quotes close it and "c" is split off, while three leave it open and " c" joins the
// token.
TEST(MonitorCommandLine, Tokenizes) {
    struct Case {
        const char* line;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"  a \t b\r\nc  ", {"a", "b", "c"}},
        {"\"c:\\my exports\\dov1.al3\" -wp x=1", {"c:\\my exports\\dov1.al3", "-wp", "x=1"}},
        {"x\"a b\"y z", {"xa by", "z"}},
        {"a\"\"b", {"a\"b"}},
        {"a\"\"\"b", {"a\"b"}},
        {"\"\"", {"\""}},
        {"\"\"\"\"", {"\""}},
        {"\"\"\"a b\"\"\"\" c", {"\"a b\"", "c"}},
        {"\"\"\"a b\"\"\" c", {"\"a b\" c"}},
        {"\"unbalanced quote", {"unbalanced quote"}},
        {"tail\"", {"tail"}},
        {"\"", {""}},
    };
    // Code page 1252 has no lead bytes, so every byte is a character of its own here. On failure
    // the line is printed in brackets so that blanks stay visible.
    for (const Case& c : cases) EXPECT_EQ(TokenizeMonitorCommand(c.line, 1252), c.tokens) << "[" << c.line << "]";
}

TEST(MonitorCommandLine, StepsOverDoubleByteCharacters) {
    // A double-byte character is taken whole, in a quoted section as well; a lead byte at the
    // very end of the line stands alone and the scan stops there.
    EXPECT_EQ(TokenizeMonitorCommand("\"c:\\\x95\x5c dir\" x", 932), (Tokens{"c:\\\x95\x5c dir", "x"}));
    // A lead byte that ends the line is kept as a byte of its own token rather than dropped.
    EXPECT_EQ(TokenizeMonitorCommand("ab \x95", 932), (Tokens{"ab", "\x95"}));
    // An unclosed quote that ends in a lone lead byte still yields its text, with the byte
    // included.
    EXPECT_EQ(TokenizeMonitorCommand("\"ab\x95", 932), (Tokens{"ab\x95"}));
    // The trailing lead byte stays attached to the token before it, with no split.
    EXPECT_EQ(TokenizeMonitorCommand("a\x95", 932), (Tokens{"a\x95"}));
}

TEST(MonitorCommandLine, LongLineIsOneToken) {
    // A 32 KiB line with no blanks or quotes must come back as exactly one token equal to the
    // whole line, so the tokenizer has no length cap.
    const std::string line(32 * 1024, 'x');
    // Called without a code page, so the function's default code page is used.
    EXPECT_EQ(TokenizeMonitorCommand(line), Tokens{line});
    // The 16 KiB of leading blanks are skipped. The unbalanced quote then carries the 16 KiB of
    // 'y' to the end of the line as a single token.
    const std::string spaced = std::string(16 * 1024, ' ') + "\"" + std::string(16 * 1024, 'y');
    EXPECT_EQ(TokenizeMonitorCommand(spaced).size(), 1u);
}

// Records each command as a line of text.
class RecordingCommands : public MonitorCommands {
public:
    // ProductCode returns this value. 'A' and 'S' give different handling of a line that names no
    // file.
    char product = 'A';
    // EnsureSSODatabase returns this value. When it is false, the table shows configure and
    // quicklink skipped after "ensure-db".
    bool databaseReady = true;
    // ConvertDesktopClient returns this value. Only CONVERTED makes a jdxconvert line end the
    // monitor.
    ConversionResult conversion = CONVERSION_FAILED;
    // Every override appends here, so the order of calls can be compared as a whole.
    std::vector<std::string> calls;

    char ProductCode() override { return product; }
    void ConvertOlderStore() override { calls.push_back("convert-store"); }
    void DeleteRequestFiles() override { calls.push_back("delete-requests"); }
    void Uninstall() override { calls.push_back("uninstall"); }
    void ResetPasswordDatabase() override { calls.push_back("resetpwd"); }
    void CloseSession() override { calls.push_back("closesession"); }
    bool EnsureSSODatabase() override {
        calls.push_back("ensure-db");
        return databaseReady;
    }
    void Configure() override { calls.push_back("configure"); }
    void QuickLink() override { calls.push_back("quicklink"); }
    void PostSessionCheck() override { calls.push_back("session-check"); }
    void DeleteDownloadedUpdateProgram() override { calls.push_back("delete-update"); }
    void ExportSSO(const std::string& file) override { calls.push_back("export " + file); }
    void ImportSSO(const std::string& file) override { calls.push_back("import " + file); }
    ConversionResult ConvertDesktopClient() override {
        calls.push_back("jdxconvert");
        return conversion;
    }
    void CheckForUpdates(bool forced) override { calls.push_back(forced ? "update forced" : "update"); }
    // Records the run's file and parameters as they stand at the moment of the call, then calls
    // ClearExport on the run.
    void EnqueueExport(MonitorLineRun* run) override {
        calls.push_back("enqueue [" + run->exportFile + "] [" + run->urlParameters + "]");
        run->ClearExport();
    }
};

// Each row runs one line through RunMonitorCommandLine against a fresh recorder, so no calls carry
// over between rows. The rows pin the behaviour: product 'A' enqueues even an empty export, while
// 'S' checks for updates instead. The last plain token is the file, so "first second" queues
// "second". Each -wp or -webparam value is joined with '&', as in "x=1&y=2". A lone "-other"
// queues nothing. Only shutdown, uninstall and a CONVERTED jdxconvert return false, and a file
// named on a shutdown line is still queued.
TEST(MonitorDispatcher, KeywordTable) {
    // One row holds the line, the recorder's three answers, the expected return value and the
    // expected calls.
    struct Case {
        const char* line;
        char product;
        bool databaseReady;
        MonitorCommands::ConversionResult conversion;
        bool keepRunning;
        std::vector<std::string> calls;  // after "convert-store", which every line runs first
    } cases[] = {
        {"", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [] []"}},
        {"", 'S', true, MonitorCommands::CONVERSION_FAILED, true, {"update"}},
        {"c:\\x\\dov1.al3", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [c:\\x\\dov1.al3] []"}},
        {"first second", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [second] []"}},
        {"-wp x=1 -wp y=2 file", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [file] [x=1&y=2]"}},
        {"-webparam a=b", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [] [a=b]"}},
        {"file -wp", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [file] []"}},
        {"-wp", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [] []"}},
        {"-other file", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [file] []"}},
        {"-other", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {}},
        {"shutdown", 'A', true, MonitorCommands::CONVERSION_FAILED, false, {}},
        {"shutdown file", 'A', true, MonitorCommands::CONVERSION_FAILED, false, {"enqueue [file] []"}},
        {"uninstall", 'A', true, MonitorCommands::CONVERSION_FAILED, false, {"uninstall"}},
        {"resetpwd", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"resetpwd", "delete-requests"}},
        {"closesession", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"closesession", "delete-requests"}},
        {"configure", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"ensure-db", "configure", "delete-requests"}},
        {"configure", 'A', false, MonitorCommands::CONVERSION_FAILED, true, {"ensure-db", "delete-requests"}},
        {"quicklink", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"ensure-db", "quicklink", "session-check"}},
        {"quicklink", 'A', false, MonitorCommands::CONVERSION_FAILED, true, {"ensure-db"}},
        {"cleanuptemps updatescripts overwritemaster bypassautoupdate", 'A', true,
         MonitorCommands::CONVERSION_FAILED, true,
         {"delete-requests", "delete-requests", "delete-requests", "delete-requests"}},
        {"updatecleanup", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"delete-update", "delete-requests"}},
        {"exportsso", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {}},
        {"exportsso c:\\a.xml file", 'A', true, MonitorCommands::CONVERSION_FAILED, true,
         {"export c:\\a.xml", "enqueue [file] []"}},
        {"importsso", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {}},
        {"importsso c:\\a.xml", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"import c:\\a.xml"}},
        {"jdxconvert file", 'A', true, MonitorCommands::CONVERTED, false, {"jdxconvert"}},
        {"file jdxconvert shutdown other", 'A', true, MonitorCommands::CONVERSION_FAILED, true,
         {"jdxconvert", "enqueue [file] []"}},
        {"jdxconvert file", 'A', true, MonitorCommands::CONVERTER_NOT_CREATED, true,
         {"jdxconvert", "enqueue [file] []"}},
        {"forceupdate", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"update forced"}},
        {"pollexport", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [] []"}},
        {"pollexport pollexport", 'A', true, MonitorCommands::CONVERSION_FAILED, true, {"enqueue [] []"}},
    };
    // A fresh recorder per row, so the fields set below are the only state a row sees.
    for (const Case& c : cases) {
        RecordingCommands commands;
        commands.product = c.product;
        commands.databaseReady = c.databaseReady;
        commands.conversion = c.conversion;
        // The return value is whether the monitor keeps running after the line.
        EXPECT_EQ(RunMonitorCommandLine(c.line, &commands, 1252), c.keepRunning) << c.line;
        // Every expectation starts with the store conversion, followed by the row's own calls.
        std::vector<std::string> expected{"convert-store"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(commands.calls, expected) << c.line;
    }
}

// A line ends the monitor when any whole token is shutdown or uninstall, as "file uninstall"
// shows. "shutdownx" is not a match, and an empty line is false.
TEST(MonitorDispatcher, EndingTokens) {
    EXPECT_TRUE(MonitorCommandEndsMonitor("shutdown"));
    EXPECT_TRUE(MonitorCommandEndsMonitor("file uninstall"));
    EXPECT_FALSE(MonitorCommandEndsMonitor("shutdownx"));
    EXPECT_FALSE(MonitorCommandEndsMonitor(""));
}

// Push refuses a line equal to one still waiting. Once that line has been popped, an equal line is
// accepted again and goes to the back. Here a and b are pushed, the second a is refused, a is
// popped, a is accepted behind b, and the pops then give b and a.
TEST(MonitorLineQueue, KeepsOrderAndMergesEqualLines) {
    MonitorLineQueue queue;
    EXPECT_TRUE(queue.Push("a"));
    EXPECT_TRUE(queue.Push("b"));
    EXPECT_FALSE(queue.Push("a"));
    std::string line;
    ASSERT_TRUE(queue.Pop(&line));
    EXPECT_EQ(line, "a");
    EXPECT_TRUE(queue.Push("a"));
    ASSERT_TRUE(queue.Pop(&line));
    EXPECT_EQ(line, "b");
    ASSERT_TRUE(queue.Pop(&line));
    EXPECT_EQ(line, "a");
    EXPECT_FALSE(queue.Pop(&line));
    EXPECT_TRUE(queue.Empty());
}

// Adding a file that is already held merges into the existing entry, so five Adds leave four
// exports. The merged entry keeps the first heldSince but takes the later parameters. Retry calls
// the callback once per export in order. Queued and Gone drop the export, and StillHeld keeps it.
TEST(HeldExports, RetriedUntilQueuedGoneOrGivenUp) {
    using Outcome = HeldExports::Outcome;
    // An arbitrary tick-count start. All later times are offsets from it.
    const DWORD start = 1000;
    HeldExports held;
    held.Add("queued.al3", "", start);
    held.Add("gone.al3", "", start);
    held.Add("still.al3", "x=1", start);
    held.Add("still.al3", "x=2", start + 400);  // the later line's parameters, the first time
    held.Add("late.al3", "", start);
    ASSERT_EQ(held.Exports().size(), 4u);

    std::vector<std::string> tried;
    bool lineArrived = false;
    // Records the order of the files tried and answers by file name.
    auto outcome = [&](const HeldExports::Export& e) {
        tried.push_back(e.file);
        if (e.file == "queued.al3") return Outcome::Queued;
        if (e.file == "gone.al3") return Outcome::Gone;
        // A line that arrives during the round names a held export once more.
        if (e.file == "late.al3" && !lineArrived) {
            lineArrived = true;
            // This Add happens inside Retry. It must merge into the existing late.al3 entry:
            // afterwards late.al3 has "y=1" and heldSince 1000, not 1600.
            held.Add("late.al3", "y=1", start + 600);
        }
        return Outcome::StillHeld;
    };
    // The round runs at tick 1500, 500 after start, well inside the give-up time.
    held.Retry(start + 500, outcome);
    EXPECT_EQ(tried, (std::vector<std::string>{"queued.al3", "gone.al3", "still.al3", "late.al3"}));
    ASSERT_EQ(held.Exports().size(), 2u);
    for (const HeldExports::Export& e : held.Exports()) {
        // Both remaining entries keep the first Add's time of 1000, although later Adds passed
        // 1400 and 1600.
        EXPECT_EQ(e.heldSince, start) << e.file;
        EXPECT_EQ(e.urlParameters, e.file == "still.al3" ? "x=2" : "y=1") << e.file;
    }

    // Held for the whole give-up time: left where it is.
    held.Retry(start + HeldExports::kGiveUpMs - 1, outcome);
    EXPECT_EQ(held.Exports().size(), 2u);
    // At exactly kGiveUpMs after heldSince, both remaining exports are dropped even though the
    // callback keeps saying StillHeld.
    held.Retry(start + HeldExports::kGiveUpMs, outcome);
    EXPECT_TRUE(held.Empty());
}

TEST(CredentialExportPath, OnlyFullPathsOnLocalFixedDrives) {
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"c:\\export\\sso.xml", true},
        {"c:/export/sso.xml", true},
        {"c:\\sso.xml", true},
        {"sso.xml", false},
        {"export\\sso.xml", false},
        {"\\export\\sso.xml", false},
        {"c:sso.xml", false},
        {"\\\\server\\share\\sso.xml", false},
        {"\\\\?\\c:\\sso.xml", false},
        {"\\\\.\\c:\\sso.xml", false},
        {"c:\\export\\..\\sso.xml", false},
        {"c:\\export/../sso.xml", false},
        {"c:\\export\\..", false},
        {"c:\\export\\sso.xml:hidden", false},
        {"c:\\export\\..x\\sso.xml", true},
        {"", false},
        {nullptr, false},
    };
    // A null path is printed as "null", since streaming a null char pointer is undefined.
    for (const Case& c : cases) EXPECT_EQ(IsCredentialExportPathAllowed(c.path), c.allowed) << (c.path ? c.path : "null");
}

// The same full-path form is refused on any drive that is not fixed, which the cases above could
// not show on c:.
TEST(CredentialExportPath, RefusesDrivesThatAreNotFixed) {
    // Find a drive letter that is not a fixed drive (unused letters give DRIVE_NO_ROOT_DIR).
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        // Builds the root "x:\" with its terminating zero, as GetDriveTypeA expects.
        const char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_FIXED) continue;
        const std::string path = std::string(root) + "sso.xml";
        EXPECT_FALSE(IsCredentialExportPathAllowed(path.c_str())) << path;
        // One letter that is not a fixed drive is enough.
        return;
    }
    // Reached only if all 24 letters from c to z are fixed drives.
    FAIL() << "every drive letter is a fixed drive";
}

// remaining is in seconds and periodMs in milliseconds. Above 900 the timer is set to wake when
// 900 are left: 3600 gives (3600 - 900) * 1000 = 2700000, and 901 gives 1000. At 900 or less, the
// period is the rest of the time, so 600 gives 600000, and the warning shows unless it is already
// open. At 0 there is no rearm, and the warning is closed only if it is open.
TEST(SessionTickPlan, Rearms) {
    struct Case {
        long remaining;
        bool warningOpen;
        bool closeWarning, rearm;
        unsigned long periodMs;
        bool showWarning;
    } cases[] = {
        {3600, false, false, true, 2700000, false},
        {901, false, false, true, 1000, false},
        {900, false, false, true, 900000, true},
        {600, false, false, true, 600000, true},
        {600, true, false, true, 600000, false},
        {0, false, false, false, 0, false},
        {0, true, true, false, 0, false},
    };
    for (const Case& c : cases) {
        // Each row is checked field by field, so a failure names the plan member that differs.
        const SessionTickPlan plan = PlanSessionTick(c.remaining, c.warningOpen);
        EXPECT_EQ(plan.closeWarning, c.closeWarning) << c.remaining;
        EXPECT_EQ(plan.rearm, c.rearm) << c.remaining;
        EXPECT_EQ(plan.periodMs, c.periodMs) << c.remaining;
        EXPECT_EQ(plan.showWarning, c.showWarning) << c.remaining;
    }
}

// A check is due only when more than kUpdateCheckIntervalTicks have passed since the last one.
// Exactly the interval is not yet due, one tick more is due, and a last check of 0 counts as due.
TEST(UpdateCheckInterval, MoreThanEightHours) {
    const ULONGLONG now = LocalTimeTicks();
    EXPECT_TRUE(IsUpdateCheckDue(0, now));
    EXPECT_FALSE(IsUpdateCheckDue(now - kUpdateCheckIntervalTicks, now));
    EXPECT_TRUE(IsUpdateCheckDue(now - kUpdateCheckIntervalTicks - 1, now));
    EXPECT_FALSE(IsUpdateCheckDue(now, now));
}

// RemoveUserConfiguration deletes HKCU Software\DOV\RzClient with its values. It then deletes
// Software\DOV only when that key has no other subkey. A third call with both keys absent must do
// nothing.
TEST(RemoveUserConfiguration, RemovesPublishedKeyAndEmptyParent) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\DOV\\RzClient", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size 2 counts the string's terminating zero, as REG_SZ data should include it.
    RegSetValueExA(key, "ZEPLaunchCMD", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(key);
    RemoveUserConfiguration();
    // The parent key is gone too, because RzClient was its only subkey.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\DOV", 0, KEY_READ, &key), ERROR_SUCCESS);

    // Another subkey of "Software\DOV" keeps it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\DOV\\RzClient", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\DOV\\Other", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    RemoveUserConfiguration();
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\DOV\\RzClient", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\DOV\\Other", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // The test removes its own keys, Other first, because RegDeleteKeyA does not delete a key that
    // still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\DOV\\Other");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\DOV");
    RemoveUserConfiguration();  // nothing there: nothing happens
}

// Runs on its own thread. It closes the file handle after 100 ms, so the file's holder lets go
// while a delete is already being retried.
DWORD WINAPI CloseAfterAWhile(LPVOID handle) {
    Sleep(100);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

TEST(DeleteFileRetrying, WaitsForAHolderThatLetsGo) {
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // With a unique number of 0, GetTempFileNameA also creates the file, so there is something to
    // delete.
    GetTempFileNameA(folder, "upd", 0, path);
    // The handle is opened without FILE_SHARE_DELETE, so every delete attempt fails while it is
    // open.
    HANDLE held = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Three attempts finish while the file is still held, so the call fails and the file stays.
    EXPECT_FALSE(DeleteFileRetrying(path, 3, 10));
    EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);

    HANDLE releaser = CreateThread(nullptr, 0, CloseAfterAWhile, held, 0, nullptr);
    // The larger count of 50 lets the retries outlast the releaser's 100 ms sleep, so this call
    // succeeds.
    EXPECT_TRUE(DeleteFileRetrying(path, 50, 10));
    WaitForSingleObject(releaser, INFINITE);
    CloseHandle(releaser);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    // A file that no longer exists counts as deleted.
    EXPECT_TRUE(DeleteFileRetrying(path, 1, 10));  // already gone
}

}  // namespace
