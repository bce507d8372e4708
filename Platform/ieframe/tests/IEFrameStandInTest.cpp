// The stand-in ieframe.dll, imported from beside this program, and the client's lookup of the
// protected-mode functions (Client/common/IEFrame.cpp), which must take the loaded library.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "IEFrame.h"
#include "TestProcess.h"
#include "TestFiles.h"

// Called through this import, while the other tests go through CallIEIsProtectedModeProcess and
// CallIELaunchURL.
extern "C" HRESULT WINAPI IEIsProtectedModeURL(LPCWSTR lpwstrUrl);  // imported from the stand-in

namespace {

// Sets an environment variable of this process for a scope (nullptr: unset).
class ScopedVariable {
public:
    // A null value unsets. The destructor always unsets rather than restores. Only the name's
    // pointer is kept, so it must outlive the object, as the literals here do.
    ScopedVariable(const char* name, const char* value) : m_name(name) { SetEnvironmentVariableA(name, value); }
    ~ScopedVariable() { SetEnvironmentVariableA(m_name, nullptr); }

private:
    const char* m_name;
};

// GetModuleHandleA takes the base name alone; the path check shows the loaded ieframe.dll is the
// one beside this program.
TEST(IEFrameStandIn, TheImportedLibraryIsFoundByItsBaseName) {
    HMODULE module = GetModuleHandleA("ieframe.dll");
    ASSERT_NE(nullptr, module);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    EXPECT_EQ(0, _stricmp(corvtest::ProgramBeside("ieframe.dll").c_str(), path)) << path;
    // Wine names its own ieframe.dll after the file it replaces: only the exports tell them apart.
    EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(module, "IELaunchURL")));
}

TEST(IEFrameStandIn, ProtectedModeProcessAnswersAsTheSettingSays) {
    const struct {
        const char* setting;
        HRESULT hr;
        BOOL protectedMode;
    } cases[] = {{nullptr, S_OK, FALSE}, {"yes", S_OK, TRUE}, {"no", S_OK, FALSE}, {"0x80070005", E_ACCESSDENIED, FALSE}};
    for (const auto& c : cases) {
        // Made in the loop, so each case's setting is gone before the next case.
        ScopedVariable setting("CORV_IEFRAME_PROTECTED", c.setting);
        // 2 is neither TRUE nor FALSE. So even for "0x80070005", whose HRESULT is returned, the
        // check shows FALSE was written.
        BOOL result = 2;
        EXPECT_EQ(c.hr, CallIEIsProtectedModeProcess(&result)) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(c.protectedMode, result) << (c.setting ? c.setting : "(unset)");
    }
}

TEST(IEFrameStandIn, UrlsAreProtectedExceptTheOpenPrefixes) {
    ScopedVariable prefixes("CORV_IEFRAME_OPEN_PREFIXES", "http://localhost:1/open;https://open.example/");
    const struct {
        const wchar_t* url;
        HRESULT hr;
    } cases[] = {{L"http://localhost:1/open/page", S_FALSE}, {L"HTTPS://OPEN.EXAMPLE/a", S_FALSE},
                 {L"http://localhost:1/other", S_OK},      {L"https://carrier.example/", S_OK},
                 {L"file:///C:/x.html", S_FALSE}};
    for (const auto& c : cases) EXPECT_EQ(c.hr, IEIsProtectedModeURL(c.url)) << c.url;
}

TEST(IEFrameStandIn, LaunchStartsTheNamedProgramWithTheUrl) {
    const std::string recorder = corvtest::ProgramBeside("IERecorder.exe");
    const std::string record = corvtest::ShardRecord(corvtest::ProgramBeside("IERecorder"));
    // A record from an earlier run would otherwise pass the check.
    DeleteFileA(record.c_str());
    ScopedVariable launch("CORV_IEFRAME_LAUNCH", recorder.c_str());
    PROCESS_INFORMATION pi = {};
    IELAUNCHURLINFO info = {sizeof(info), 0, 0};
    ASSERT_EQ(S_OK, CallIELaunchURL(L"http://localhost:1/a?b=c", &pi, &info));
    ASSERT_NE(nullptr, pi.hProcess);
    EXPECT_NE(0u, pi.dwProcessId);
    // The recorder must have exited before its record is read.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Line one is the command line and line two the first argument, which must be the URL
    // unchanged, query included.
    std::ifstream in(record);
    std::string commandLine, firstArgument;
    std::getline(in, commandLine);
    std::getline(in, firstArgument);
    EXPECT_EQ("http://localhost:1/a?b=c", firstArgument) << commandLine;
}

TEST(IEFrameStandIn, LaunchAnswersTheSettingsHresult) {
    const struct {
        const char* setting;
        HRESULT hr;
    } cases[] = {{nullptr, E_NOTIMPL}, {"0x80004005", E_FAIL}};
    for (const auto& c : cases) {
        ScopedVariable launch("CORV_IEFRAME_LAUNCH", c.setting);
        PROCESS_INFORMATION pi = {};
        IELAUNCHURLINFO info = {sizeof(info), 0, 0};
        EXPECT_EQ(c.hr, CallIELaunchURL(L"http://localhost:1/", &pi, &info));
        // Neither case starts a process, so the handle stays null.
        EXPECT_EQ(nullptr, pi.hProcess);
    }
}

}  // namespace
