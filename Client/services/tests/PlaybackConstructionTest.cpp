// The script object is made over a credential manager of its own: where that cannot be made
// (Internet Explorer fails to say whether the process is in Protected Mode), neither is the
// script object. This program imports the ieframe.dll stand-in from beside itself, which answers
// the protected-mode question as CORV_IEFRAME_PROTECTED says; a process keeps the first answer,
// so the failing case runs in a child process of its own.
#include <gtest/gtest.h>

#include "CSSOScript.h"
#include "ChildProcess.h"
#include "ServicesTestSupport.h"

extern "C" HRESULT WINAPI IEIsProtectedModeProcess(BOOL* pbResult);  // imported from the library beside us

namespace {

using namespace servicestest;

class PlaybackConstruction : public corvtest::ConfigTest {
protected:
    Apartment m_apartment;
};

// Run by the test below, in the child process it starts.
TEST_F(PlaybackConstruction, DISABLED_WhereTheProtectedModeQuestionFails) {
    BOOL isProtected = FALSE;
    ASSERT_EQ(E_FAIL, IEIsProtectedModeProcess(&isProtected));
    CComPtr<ISSOScript> script;
    EXPECT_EQ(E_FAIL, CSSOScript::CreateInstance(&script));
    EXPECT_FALSE(script);
}

TEST_F(PlaybackConstruction, FailsWhereItsCredentialManagerCannotBeMade) {
    SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", "0x80004005");
    const std::string command = "\"" + corvtest::ProgramBeside(corvtest::ThisProgramName().c_str()) +
                                "\" --gtest_also_run_disabled_tests --gtest_filter=PlaybackConstruction.DISABLED_WhereTheProtectedModeQuestionFails";
    const DWORD exitCode = corvtest::RunProgram(command);
    SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", nullptr);
    EXPECT_EQ(0u, exitCode);
}

}  // namespace
