// The agent classes in this process, where a null out pointer reaches them (across processes the
// marshaller refuses it first): each agent method answers E_POINTER before it forwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlcom.h>

#include <functional>
#include <vector>

#include "CExportDirectoryAgent.h"
#include "CRequestAgent.h"
#include "CSSOAgent.h"
#include "ComApartment.h"

namespace {

// The module the agents lock while they live.
class CAgentTestModule : public ATL::CAtlModuleT<CAgentTestModule> {};
// ATL's module constructor registers this object as the process's module, and it must exist before
// any agent is created here.
CAgentTestModule _AtlModule;

// Builds T through its own creator class rather than through COM activation, so the object lives
// in this process and a null argument reaches its method unmarshalled. A failed creation is
// recorded as a test failure and yields a null pointer, which each test's ASSERT_TRUE then stops
// on.
template <class T, class I>
CComPtr<I> Make() {
    CComPtr<I> result;
    EXPECT_EQ(S_OK, T::_CreatorClass::CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(&result)));
    return result;
}

// One row: the label printed on failure and a call passing null for exactly one out pointer.
struct NullOut {
    const char* method;
    std::function<HRESULT()> call;
};

void ExpectPointerErrors(const std::vector<NullOut>& rows) {
    // EXPECT rather than ASSERT, so every row runs even after one fails, and the label names the
    // failing method.
    for (const NullOut& row : rows) EXPECT_EQ(E_POINTER, row.call()) << row.method;
}

// Each test gets its own COM apartment. number and bstr are real targets for the out pointer not
// under test when a method has two.
class AgentInProcess : public ::testing::Test {
protected:
    corvtest::Apartment m_apartment;
    const CComBSTR text{L"x"};
    long number = 0;
    BSTR bstr = nullptr;
};

// PrivLookupRecord is checked once per out pointer, the other given a real target. The Priv rows
// expect E_POINTER, not E_ACCESSDENIED, so the null check must come before the refusal. Methods
// without an out pointer, such as SSOLogOut, have no row.
TEST_F(AgentInProcess, SSOAgentRefusesNullOutPointers) {
    CComPtr<ISSOAgent> a = Make<CSSOAgent, ISSOAgent>();
    ASSERT_TRUE(a);
    ExpectPointerErrors({
        {"PlaybackByUser", [&] { return a->PlaybackByUser(0, text, text, text, text, text, nullptr); }},
        {"AddParameter", [&] { return a->AddParameter(text, text, nullptr); }},
        {"ClearParameters", [&] { return a->ClearParameters(nullptr); }},
        {"SSOInit", [&] { return a->SSOInit(text, nullptr); }},
        {"SSOLogin", [&] { return a->SSOLogin(text, text, nullptr); }},
        {"SSOWriteMaster", [&] { return a->SSOWriteMaster(text, text, text, text, text, nullptr); }},
        {"SSOWriteSiteInfo", [&] { return a->SSOWriteSiteInfo(text, text, text, text, text, text, nullptr); }},
        {"SSOGetSiteHandle", [&] { return a->SSOGetSiteHandle(0, text, nullptr); }},
        {"SSOGetUserName", [&] { return a->SSOGetUserName(0, 0, nullptr); }},
        {"SSOGetPassword", [&] { return a->SSOGetPassword(0, 0, nullptr); }},
        {"SSOGetPIN", [&] { return a->SSOGetPIN(0, 0, nullptr); }},
        {"SSOGetComment", [&] { return a->SSOGetComment(0, 0, nullptr); }},
        {"SSOSessionTimeRemaining", [&] { return a->SSOSessionTimeRemaining(nullptr); }},
        {"Resume", [&] { return a->Resume(text, nullptr); }},
        {"UploadFile", [&] { return a->UploadFile(0, text, text, text, 0, nullptr); }},
        {"GetWebAdminURL", [&] { return a->GetWebAdminURL(nullptr); }},
        {"SSOGetCurrentSite", [&] { return a->SSOGetCurrentSite(nullptr); }},
        {"PrivInsertRecord", [&] { return a->PrivInsertRecord(text, text, 1, nullptr); }},
        {"PrivReplaceRecord", [&] { return a->PrivReplaceRecord(text, text, 1, nullptr); }},
        {"PrivDeleteRecord", [&] { return a->PrivDeleteRecord(text, nullptr); }},
        {"PrivLookupRecord value", [&] { return a->PrivLookupRecord(text, nullptr, &number); }},
        {"PrivLookupRecord status", [&] { return a->PrivLookupRecord(text, &bstr, nullptr); }},
        {"ReadCORVUserFlags", [&] { return a->ReadCORVUserFlags(0, nullptr); }},
        {"ReadCORVMachineFlags", [&] { return a->ReadCORVMachineFlags(0, nullptr); }},
        {"ReadUserEmailAddress", [&] { return a->ReadUserEmailAddress(0, nullptr); }},
        {"LastError", [&] { return a->LastError(nullptr); }},
        {"LastErrorCode", [&] { return a->LastErrorCode(nullptr); }},
    });
}

TEST_F(AgentInProcess, RequestAndExportDirectoryAgentsRefuseNullOutPointers) {
    CComPtr<IRequestAgent> r = Make<CRequestAgent, IRequestAgent>();
    CComPtr<IExportDirectoryAgent> e = Make<CExportDirectoryAgent, IExportDirectoryAgent>();
    ASSERT_TRUE(r && e);
    // An empty VARIANT fills each VARIANT argument of the rows below.
    const CComVariant none;
    ExpectPointerErrors({
        {"EnqueueRequest", [&] { return r->EnqueueRequest(text, none, nullptr); }},
        {"EnqueueTextRequest", [&] { return r->EnqueueTextRequest(text, none, nullptr); }},
        {"RequestContent", [&] { return r->RequestContent(text, nullptr); }},
        {"LogRequestOpen", [&] { return r->LogRequestOpen(text, nullptr); }},
        {"ListFiles", [&] { return e->ListFiles(none, nullptr); }},
        {"FileInfo", [&] { return e->FileInfo(text, text, nullptr); }},
        {"OpenFile", [&] { return e->OpenFile(text, ACCESS_READ, nullptr); }},
    });
}

// Through the marshaller a null out pointer never reaches CorvUser: measured here.
TEST_F(AgentInProcess, ANullOutPointerAcrossProcessesFailsInTheProxy) {
    // Unlike the tests above, this creates the agent in CorvUser, so the call passes through the
    // proxy. The printed HRESULT records which code the proxy gives, and only its failure is
    // asserted.
    CComPtr<IExportDirectoryAgent> e;
    ASSERT_EQ(S_OK, e.CoCreateInstance(CLSID_ExportDirectoryAgent, nullptr, CLSCTX_LOCAL_SERVER));
    const HRESULT hr = e->ListFiles(CComVariant(), nullptr);
    printf("ListFiles with a null result across processes: 0x%08lx\n", static_cast<unsigned long>(hr));
    EXPECT_TRUE(FAILED(hr));
}

}  // namespace
