// CorvInfo.exe as a person and support meet it: started as a child, its dialog found by caption,
// the report read from control 201, the buttons clicked and keys typed, the focus read, the
// clipboard read by this process after a copy. The configuration is set in both hives for each
// case (and put back afterwards); the service stand-in is the login server. Cases check only the
// lines that vary; one report is compared whole with the facts this process reads itself. One
// report is built in this process, without the information object.
#include <windows.h>
#include <shlobj.h>

#include <cpuid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CInfoDlg.h"
#include "HttpTestSupport.h"
#include "ProgramDialog.h"
#include "RegistrySandbox.h"
#include "RzUtils.h"
#include "ServiceStubClient.h"
#include "WindowsVersion.h"

namespace {

const char kCaption[] = "Corvanelink System Information";
const char kVersionPage[] = "/CVLMWeb/KWServerInfo.aspx";
const char kDashLine[] = "--------------------------------------------";
const int kReport = 201, kCopy = 203, kClose = 204;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The lines from the first one that begins with `first` up to, not including, the next one that
// begins with `end` (the next empty line when `end` is empty).
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& first,
                                 const std::string& end) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : lines) {
        if (!inside && StartsWith(line, first)) inside = true;
        else if (inside && (end.empty() ? line.empty() : StartsWith(line, end))) break;
        if (inside) section.push_back(line);
    }
    return section;
}

std::string Expanded(const std::string& text) {
    char expanded[MAX_PATH * 4] = {};
    ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
    return expanded;
}

std::string AppDataFolder() {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::string(folder) + "\\";
}

// The clipboard's CF_TEXT as this process reads it.
std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return "<clipboard not opened>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text.assign(p, strnlen(p, GlobalSize(data)));
            GlobalUnlock(data);
        }
    } else {
        text = "<no text>";
    }
    CloseClipboard();
    return text;
}

void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

class CorvInfoReport : public corvtest::ConfigTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
    }

    // CorvInfo started and its dialog up (the report is in it by then).
    std::unique_ptr<corvtest::ProgramDialog> Start() {
        auto program = std::make_unique<corvtest::ProgramDialog>(CORVINFO_EXE, "");
        EXPECT_TRUE(program->started());
        EXPECT_NE(nullptr, program->WaitForDialog(kCaption)) << "no dialog \"" << kCaption << "\"";
        return program;
    }
    // The report of one run of CorvInfo, which is closed again.
    std::string Report() {
        auto program = Start();
        const std::string text = program->dialog() ? program->Text(kReport) : std::string();
        EXPECT_EQ(0, program->Close());
        return text;
    }
    std::vector<std::string> ReportLines() { return SplitLines(Report()); }

    void SetServer(const std::string& server) { user.SetString("CVLMServer", server); }

    corvtest::ServiceStubClient stub;
};

TEST_F(CorvInfoReport, WholeReportLineByLine) {
    const std::string exportDir = "%APPDATA%\\CorvInfo Export";
    machine.SetString("DOVProduct", "A");
    machine.SetString("ExportDir", exportDir, REG_EXPAND_SZ);
    machine.SetString("ZEPLaunchCMD", "C:\\Program Files\\DOV Services\\RzLaunch.exe");
    machine.SetString("Version", "4.5.6.7");
    user.SetString("Server", stub.HttpsUrl());
    machine.SetString("UpdateServer", "http://updates.example.com");
    user.SetString("SSOOption", "D");
    SetServer(stub.HttpsUrl());
    machine.SetDWORD("CVLMServerPort", 5051);
    machine.SetDWORD("DiaryOn", 1);
    user.SetString("DiaryProgram", "C:\\Brevik\\Loadwell.exe");
    user.SetDWORD("DoAutoUpdate", 0);

    const std::string report = Report();
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ("\r\n", report.substr(report.size() - 2));
    const std::vector<std::string> lines = SplitLines(report);

    // The facts as this process finds them.
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {}, userName[257] = {}, system[MAX_PATH] = {}, windows[MAX_PATH] = {},
         temp[MAX_PATH] = {};
    DWORD size = sizeof computer;
    GetComputerNameA(computer, &size);
    size = sizeof userName;
    GetUserNameA(userName, &size);
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetTempPathA(MAX_PATH, temp);
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    CStringA osName;
    RzUtilsGetOSName(&osName);
    SYSTEM_INFO systemInfo = {};
    GetSystemInfo(&systemInfo);
    std::string ie;
    {
        char path[MAX_PATH] = {};
        DWORD cb = sizeof path;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
                         nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, path, &cb) == ERROR_SUCCESS)
            ie = path;
    }
    unsigned int regs[12] = {};
    for (unsigned int part = 0; part < 3; ++part)
        __cpuid(0x80000002u + part, regs[4 * part], regs[4 * part + 1], regs[4 * part + 2], regs[4 * part + 3]);
    const std::string brand(reinterpret_cast<const char*>(regs), strnlen(reinterpret_cast<const char*>(regs), 48));
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    char versionText[64];
    _snprintf(versionText, sizeof versionText, "%lu.%lu.%lu", version.dwMajorVersion, version.dwMinorVersion,
              version.dwBuildNumber);
    versionText[sizeof versionText - 1] = 0;

    const std::vector<std::string> expected = {
        "Corvanelink Management System Configuration Information",
        "",
        kDashLine,
        "Management System Export Path:",
        "   " + exportDir + "\\",
        "Export Path for Management System Configuration:",
        "   " + Expanded(exportDir) + "\\",
        "",
        "Corvanelink Launch Command:",
        "   C:\\Program Files\\DOV Services\\RzLaunch.exe",
        "",
        kDashLine,
        "Corvanelink Installation Information",
        "     CV Client Version: 4.5.6.7",
        "     CV Install Dir: C:\\Program Files\\DOV Services\\",
        std::string("     CV Product: A (") + ProdCodeToProdName('A') + ")",
        "     CV Server: " + stub.HttpsUrl(),
        "     CV Update Server: https://updates.example.com",
        "     CV SSO Option: D",
        "          KW Server Name: " + stub.HttpsUrl(),
        "          KW Server Port: 5051",
        "          KW Server Version: 4.0.2.0",
        "     CV Diary On/Off: 1 (On)",
        "          Diary Command: C:\\Brevik\\Loadwell.exe",
        "     CV Auto Update On/Off: 0 (Off)",
        "",
        kDashLine,
        "OS Version Information",
        "   Platform: " + std::string(osName),
        std::string("   Version:  ") + versionText,
        "",
        kDashLine,
        // The prefix's wscript.exe has no version resource: no "WScript version" lines.
        "System Information",
        std::string("     Computer Name: ") + computer,
        std::string("     User Name: ") + userName,
        std::string("     System Directory: ") + system,
        std::string("     Windows Directory: ") + windows,
        std::string("     Temp Directory: ") + temp,
        "     Physical Memory, MB (available/total): ",  // compared below: the free part moves
        "     Swap Memory, MB (available/total):     ",
        "     Internet Explorer Path: " + (ie.empty() ? std::string("[Empty]") : Expanded(ie)),
        "     Processor: " + brand,
        "     Number of Processors: " + std::to_string(systemInfo.dwNumberOfProcessors),
    };
    ASSERT_EQ(expected.size(), lines.size()) << report;
    const auto at = [&](const char* prefix) {
        return static_cast<size_t>(std::find_if(expected.begin(), expected.end(),
                                                [&](const std::string& line) { return StartsWith(line, prefix); }) -
                                   expected.begin());
    };
    const size_t kPhysical = at("     Physical Memory"), kSwap = at("     Swap Memory");
    for (size_t i = 0; i < expected.size(); ++i)
        if (i != kPhysical && i != kSwap) {
            EXPECT_EQ(expected[i], lines[i]) << "line " << i + 1;
        }
    // Memory: whole megabytes, the totals exactly as the extended status gives them. The amounts
    // available move between two readings, so they are compared with this process's own reading,
    // with room for what other programs took meanwhile; not with the total: a 32-bit Wine under
    // qemu-user reports the physical total cut to 32 bits while the amount available is whole.
    const struct {
        size_t line;
        DWORDLONG total, available;
    } figures[] = {{kPhysical, memory.ullTotalPhys >> 20, memory.ullAvailPhys >> 20},
                   {kSwap, memory.ullTotalPageFile >> 20, memory.ullAvailPageFile >> 20}};
    for (const auto& f : figures) {
        const std::string& line = lines[f.line];
        ASSERT_TRUE(StartsWith(line, expected[f.line])) << line;
        const std::string numbers = line.substr(expected[f.line].size());
        const size_t slash = numbers.find('/');
        ASSERT_NE(std::string::npos, slash) << line;
        EXPECT_EQ(std::to_string(f.total), numbers.substr(slash + 1)) << line;
        const DWORDLONG available = std::stoull(numbers.substr(0, slash));
        EXPECT_LE(available, f.available + f.available / 2 + 512) << line << " (read here: " << f.available << ")";
        EXPECT_GE(available + available / 2 + 512, f.available) << line << " (read here: " << f.available << ")";
    }
    EXPECT_LE(1, stub.Count(kVersionPage));
}

// Lines 4 to 7 and 16 by product code, with an export folder named through a variable.
TEST_F(CorvInfoReport, ExportLinesByProduct) {
    const std::string exportDir = "%APPDATA%\\CorvInfo Export Folder";
    const std::string expanded = Expanded(exportDir) + "\\";
    ASSERT_TRUE(CreateDirectoryA(expanded.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    char shortForm[MAX_PATH] = {};
    ASSERT_NE(0u, GetShortPathNameA(expanded.c_str(), shortForm, MAX_PATH));
    ASSERT_NE(expanded, std::string(shortForm));  // so that the 'C' case shows the difference
    machine.SetString("ExportDir", exportDir, REG_EXPAND_SZ);

    const std::string plain = "Management System Export Path:";
    const std::string tolva = "Management System Export Path (also for Tolva export configuration):";
    const std::string configuration = "Export Path for Management System Configuration:";
    const struct {
        char product;
        std::vector<std::string> lines;
    } cases[] = {
        {'A', {plain, "   " + exportDir + "\\", configuration, "   " + expanded, ""}},
        {'B', {tolva, "   " + exportDir + "\\", ""}},
        {'C', {plain, "   " + exportDir + "\\", configuration, "   " + std::string(shortForm), ""}},
        {'D', {plain, "   " + exportDir + "\\", ""}},
        {'E', {plain, "   " + AppDataFolder() + "Rz\\", ""}},  // "ExportDir" is not read for 'E'
        {'H', {tolva, "   " + exportDir + "\\", ""}},
    };
    for (const auto& c : cases) {
        machine.SetString("DOVProduct", std::string(1, c.product));
        const std::vector<std::string> lines = ReportLines();
        EXPECT_EQ(c.lines, Section(lines, "Management System Export Path", "Corvanelink Launch Command:")) << c.product;
        EXPECT_EQ(std::string("     CV Product: ") + c.product + " (" + ProdCodeToProdName(c.product) + ")",
                  Section(lines, "     CV Product: ", "     CV Server").at(0));
    }
    RemoveDirectoryA(expanded.c_str());
}

// The export folder as configured, when it cannot be read as a text or names an unknown variable.
TEST_F(CorvInfoReport, ExportFolderFromAwkwardValues) {
    machine.SetString("DOVProduct", "A");
    const std::string fallback = "   " + AppDataFolder() + "DOV Services\\Corvanelink\\";
    const std::string plain = "Management System Export Path:";
    user.SetDWORD("ExportDir", 7);  // not a text: the default folder
    EXPECT_EQ((std::vector<std::string>{plain, fallback, ""}),
              Section(ReportLines(), plain, "Corvanelink Launch Command:"));
    user.SetString("ExportDir", "%CORV_NO_SUCH_VARIABLE%\\Exports");  // stays as it is: one line
    EXPECT_EQ((std::vector<std::string>{plain, "   %CORV_NO_SUCH_VARIABLE%\\Exports\\", ""}),
              Section(ReportLines(), plain, "Corvanelink Launch Command:"));
}

// Lines 19 to 22 by SSO option and login server.
TEST_F(CorvInfoReport, LoginServerLinesBySsoOption) {
    const std::string dead = "https://localhost:" + std::to_string(corvtest::DeadLoopbackPort());
    corvtest::StubAnswer failing;
    failing.status = 500;
    failing.body = "4.0.2.0";
    corvtest::StubAnswer dropped;
    dropped.drop = true;
    corvtest::StubAnswer empty;
    const std::string name = "          KW Server Name: ";
    const std::string port5050 = "          KW Server Port: 5050";
    const std::string answered = "          KW Server Version: 4.0.2.0";
    const struct {
        const char* option;
        const corvtest::StubAnswer* answer;  // null: the built-in 4.0.2.0
        bool reachable;
        std::vector<std::string> lines;
        bool asked;  // whether the login server is asked for its version
    } cases[] = {
        {"", nullptr, true, {"     CV SSO Option: "}, false},
        {"A", nullptr, true, {"     CV SSO Option: A"}, false},
        {"D", nullptr, true, {"     CV SSO Option: D", name + stub.HttpsUrl(), port5050, answered}, true},
        {"D", nullptr, false, {"     CV SSO Option: D", name + dead, port5050}, false},
        {"D", &failing, true, {"     CV SSO Option: D", name + stub.HttpsUrl(), port5050}, true},
        {"D", &dropped, true, {"     CV SSO Option: D", name + stub.HttpsUrl(), port5050}, true},
        {"D", &empty, true, {"     CV SSO Option: D", name + stub.HttpsUrl(), port5050}, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(stub.Reset());
        if (c.answer) {
            ASSERT_TRUE(stub.SetAnswer(kVersionPage, *c.answer));
        }
        user.SetString("SSOOption", c.option);
        SetServer(c.reachable ? stub.HttpsUrl() : dead);
        const std::string label = std::string("option '") + c.option + "' " + (c.reachable ? "" : "unreachable");
        EXPECT_EQ(c.lines, Section(ReportLines(), "     CV SSO Option:", "     CV Diary On/Off")) << label;
        EXPECT_EQ(c.asked, stub.Count(kVersionPage) > 0) << label;
    }
}

// Without the information object (its creation failed) the report goes without the version.
TEST_F(CorvInfoReport, WithoutTheInformationObjectNoServerVersion) {
    user.SetString("SSOOption", "D");
    SetServer(stub.HttpsUrl());
    CInfoDlg dialog(nullptr);
    dialog.BuildReport();
    EXPECT_EQ((std::vector<std::string>{"     CV SSO Option: D", "          KW Server Name: " + stub.HttpsUrl(),
                                        "          KW Server Port: 5050"}),
              Section(SplitLines(std::string(dialog.Report())), "     CV SSO Option:", "     CV Diary On/Off"));
    EXPECT_EQ(0, stub.Count(kVersionPage));
}

// Lines 23 to 25 by the diary and automatic-update values of both hives.
TEST_F(CorvInfoReport, DiaryAndAutoUpdateLines) {
    const std::string off = "     CV Diary On/Off: 0 (Off)", on = "     CV Diary On/Off: 1 (On)";
    const std::string updateOn = "     CV Auto Update On/Off: 1 (On)", updateOff = "     CV Auto Update On/Off: 0 (Off)";
    const std::string command = "          Diary Command: C:\\Diary\\Import.exe";
    const struct {
        const char* label;
        std::function<void()> set;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing set", [] {}, {off, updateOn}},
        {"machine on", [&] { machine.SetDWORD("DiaryOn", 5); machine.SetString("DiaryProgram", "C:\\Diary\\Import.exe"); },
         {on, command, updateOn}},
        {"user off hides machine on", [&] { machine.SetDWORD("DiaryOn", 1); user.SetDWORD("DiaryOn", 0); },
         {off, updateOn}},
        {"on as a text", [&] { user.SetString("DiaryOn", "1"); }, {off, updateOn}},
        {"on, no program", [&] { user.SetDWORD("DiaryOn", 1); }, {on, "          Diary Command: ", updateOn}},
        {"update off by machine", [&] { machine.SetDWORD("DoAutoUpdate", 0); }, {off, updateOff}},
    };
    for (const auto& c : cases) {
        m_savedUser.Remove();
        m_savedMachine.Remove();
        c.set();
        EXPECT_EQ(c.lines, Section(ReportLines(), "     CV Diary On/Off", "")) << c.label;
    }
}

TEST_F(CorvInfoReport, CopyPutsTheReportOnTheClipboardAndTheFocusOnClose) {
    auto program = Start();
    ASSERT_NE(nullptr, program->dialog());
    const std::string report = program->Text(kReport);
    ASSERT_GE(report.size(), 2u);
    EXPECT_TRUE(program->WaitForFocus(kClose)) << program->FocusId();

    // The button, clicked after a person tabbed to it.
    EmptyTheClipboard();
    program->Key(VK_TAB);
    EXPECT_TRUE(program->WaitForFocus(kReport)) << program->FocusId();
    program->Key(VK_TAB);
    EXPECT_TRUE(program->WaitForFocus(kCopy)) << program->FocusId();
    program->Click(kCopy);
    EXPECT_TRUE(corvtest::Eventually([&] { return ClipboardText() == report; })) << ClipboardText();
    EXPECT_EQ("\r\n", ClipboardText().substr(report.size() - 2));
    EXPECT_TRUE(program->WaitForFocus(kClose)) << program->FocusId();

    // Its mnemonic, typed while the report has the focus.
    EmptyTheClipboard();
    program->Key(VK_TAB);
    ASSERT_TRUE(program->WaitForFocus(kReport)) << program->FocusId();
    program->Mnemonic('c');
    EXPECT_TRUE(corvtest::Eventually([&] { return ClipboardText() == report; })) << ClipboardText();
    EXPECT_TRUE(program->WaitForFocus(kClose)) << program->FocusId();

    EXPECT_EQ(0, program->Close());
}

TEST_F(CorvInfoReport, ReportFromItsStartNeitherButtonTheDefault) {
    auto program = Start();
    ASSERT_NE(nullptr, program->dialog());
    ASSERT_TRUE(program->WaitForFocus(kClose)) << program->FocusId();
    // Scrolled to the top, the caret at the start.
    EXPECT_EQ(0, SendMessageA(program->Item(kReport), EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_EQ(0, SendMessageA(program->Item(kReport), EM_GETSEL, 0, 0));
    program->Key(VK_TAB);
    ASSERT_TRUE(program->WaitForFocus(kReport)) << program->FocusId();
    // With the focus in the report no button shows as the default one; the dialog's default
    // stays IDOK, which names no control.
    for (int id : {kCopy, kClose})
        EXPECT_EQ(BS_PUSHBUTTON, GetWindowLongPtrA(program->Item(id), GWL_STYLE) & BS_TYPEMASK) << id;
    const LRESULT defaultId = SendMessageA(program->dialog(), DM_GETDEFID, 0, 0);
    EXPECT_EQ(IDOK, LOWORD(defaultId));
    EXPECT_EQ(nullptr, program->Item(IDOK));
    const LONG_PTR editStyle = GetWindowLongPtrA(program->Item(kReport), GWL_STYLE);
    EXPECT_TRUE((editStyle & ES_MULTILINE) && (editStyle & ES_READONLY) && (editStyle & WS_VSCROLL));
    EXPECT_EQ(0, program->Close());

    // The dialog's icon, group 201 of the program's file (another process's WM_GETICON is not
    // answered under Wine).
    HMODULE file = LoadLibraryExA(CORVINFO_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, file);
    EXPECT_NE(nullptr, LoadImageA(file, MAKEINTRESOURCEA(201), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    FreeLibrary(file);
}

TEST_F(CorvInfoReport, EndsOnCloseEscapeAndTheOtherEndingCommands) {
    const struct {
        const char* label;
        std::function<void(corvtest::ProgramDialog&)> act;
    } cases[] = {
        {"C&lose", [](corvtest::ProgramDialog& p) { p.Click(kClose); }},
        {"Escape", [](corvtest::ProgramDialog& p) { p.Key(VK_ESCAPE); }},
        {"title bar close", [](corvtest::ProgramDialog& p) { PostMessageA(p.dialog(), WM_CLOSE, 0, 0); }},
        {"IDOK", [](corvtest::ProgramDialog& p) { PostMessageA(p.dialog(), WM_COMMAND, IDOK, 0); }},
        {"IDNO", [](corvtest::ProgramDialog& p) { PostMessageA(p.dialog(), WM_COMMAND, IDNO, 0); }},
    };
    for (const auto& c : cases) {
        auto program = Start();
        ASSERT_NE(nullptr, program->dialog()) << c.label;
        c.act(*program);
        EXPECT_EQ(0, program->process().Wait(20000)) << c.label;
    }
}

}  // namespace
