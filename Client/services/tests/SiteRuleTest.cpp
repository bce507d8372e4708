// Every method of the four scriptable classes serves a page only when the configured service
// server delivered it over https; script hosts and callers without a site are served. A page
// that is refused starts nothing.
#include <gtest/gtest.h>

#include "CCorvInfo.h"
#include "CExportDirectory.h"
#include "CRequest.h"
#include "CSSOScript.h"
#include "PageSiteStandIns.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;
using corvtest::Browser;
using corvtest::Document;
using corvtest::SecurityManagerOnly;
using corvtest::SiteSetup;
using corvtest::TestSite;

struct PageCase {
    const char* name;
    std::function<SiteSetup(const std::wstring& server)> site;
    bool served;
};

// Each test makes an object, sets the parameter's site on it through IObjectWithSite, and expects
// each method to give its ordinary result when served and E_ACCESSDENIED when refused.
class SiteRule : public ExportDirTest, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetSite(IUnknown* object) {
        TestSite* site = new TestSite(GetParam().site(Wide(stub.HttpsUrl())));
        CComPtr<IObjectWithSite> withSite;
        ASSERT_EQ(S_OK, object->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&withSite)));
        EXPECT_EQ(S_OK, withSite->SetSite(static_cast<IOleClientSite*>(site)));
        // Drops this function's reference once SetSite has returned; the site then lives as long
        // as the object keeps it.
        site->Release();
    }
    // Only for methods whose served result is S_OK; the others spell out their own served result,
    // such as E_INVALIDARG or E_FAIL.
    HRESULT Expected() const { return GetParam().served ? S_OK : E_ACCESSDENIED; }
};

// Each site keeps its URL text alive in a static table.
const wchar_t* Keep(const std::wstring& text) {
    // Allocated once and never freed, so the texts stay alive until the process ends, past the
    // destruction of any static.
    static std::vector<std::wstring>* kept = new std::vector<std::wstring>;
    kept->push_back(text);
    return kept->back().c_str();
}

TEST_P(SiteRule, AppliesToTheRequestQueue) {
    CComPtr<IRequest> request = Make<CRequest, IRequest>();
    SetSite(request);
    // A well-formed key that names no queued request, so a served call gets past the site check
    // and only then meets the missing request.
    const CComBSTR missing(L"X00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Expected(), request->RequestComplete(missing));
    CComBSTR key;
    EXPECT_EQ(GetParam().served ? S_OK : E_ACCESSDENIED, request->EnqueueRequest(CComBSTR(L""), CComVariant(), &key));
    // EnqueueRequest takes the empty text but EnqueueTextRequest rejects it, so E_INVALIDARG shows
    // that a served call reached its argument check.
    EXPECT_EQ(GetParam().served ? E_INVALIDARG : E_ACCESSDENIED,
              request->EnqueueTextRequest(CComBSTR(L""), CComVariant(), &key));
    CComBSTR content;
    // E_FAIL for the missing key likewise shows that the call passed the site rule.
    EXPECT_EQ(GetParam().served ? E_FAIL : E_ACCESSDENIED, request->RequestContent(missing, &content));
    ASSERT_TRUE(WriteFile(Path("upload.txt"), "x"));
    EXPECT_EQ(GetParam().served ? S_OK : E_ACCESSDENIED,
              request->UploadFile(CComBSTR(Path("upload.txt").c_str()), CComBSTR(L"// nothing"), CComBSTR(L"")));
    // A refused upload must not have written any script file into the export directory.
    if (!GetParam().served) {
        EXPECT_TRUE(Names(exportDir, "*.js").empty());
    }
}

TEST_P(SiteRule, AppliesToTheExportDirectoryAndItsFiles) {
    ASSERT_TRUE(WriteFile(Path("file.txt"), "text"));
    CComPtr<IExportDirectory> directory = Make<CExportDirectory, IExportDirectory>();
    CComPtr<IDispatch> opened;
    // Opened while the directory has no site yet, which is served as a script host; this handle
    // stays open for the rest of the test.
    ASSERT_EQ(S_OK, directory->OpenFile(CComBSTR(L"file.txt"), ACCESS_READ, &opened));
    CComPtr<ICorvFile> file;
    ASSERT_EQ(S_OK, opened->QueryInterface(IID_ICorvFile, reinterpret_cast<void**>(&file)));

    SetSite(directory);
    CComVariant files;
    EXPECT_EQ(Expected(), directory->ListFiles(CComVariant(), &files));
    CComPtr<IDispatch> again;
    // Served, the second open reaches the file system and meets the sharing violation from the
    // still-open first handle; refused, it stops before that.
    EXPECT_EQ(GetParam().served ? HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) : E_ACCESSDENIED,
              directory->OpenFile(CComBSTR(L"file.txt"), ACCESS_READ, &again));
    // Only the refused case must give E_ACCESSDENIED; the served result for a missing file is left
    // open.
    EXPECT_EQ(!GetParam().served, directory->DeleteFile(CComBSTR(L"missing.txt")) == E_ACCESSDENIED);

    // The file object gets the same site on its own before Read and Close are checked.
    SetSite(file);
    CComBSTR bytes;
    EXPECT_EQ(Expected(), file->Read(-1, &bytes));
    EXPECT_EQ(Expected(), file->Close());
}

TEST_P(SiteRule, AppliesToTheDiaryAndTheInformationObject) {
    CComPtr<IRequest> request = Make<CRequest, IRequest>();
    SetSite(request);
    BOOL opened = FALSE;
    EXPECT_EQ(GetParam().served ? S_OK : E_ACCESSDENIED,
              request->LogRequestOpen(CComBSTR(L"L00000000-0000-0000-0000-000000000000"), &opened));
    EXPECT_EQ(GetParam().served ? S_FALSE : E_ACCESSDENIED, request->LogRequestCloseEncrypt());
    EXPECT_EQ(Expected(), request->LogRequestWrite(CComBSTR(L"N"), CComVariant()));
    EXPECT_EQ(Expected(), request->LogRequestWriteTranComment(CComBSTR(L"N"), CComBSTR(L"c")));
    // No diary file appears in either case.
    EXPECT_TRUE(Names(exportDir, "diary.al3").empty());

    CComPtr<ICorvInfo> info = Make<CCorvInfo, ICorvInfo>();
    SetSite(info);
    CComVariant value;
    EXPECT_EQ(Expected(), info->get_ClientInfo(CComBSTR(L"version"), &value));
    EXPECT_EQ(Expected(), info->get_KWServerInfo(CComBSTR(L"version"), &value));
    CComBSTR version;
    EXPECT_EQ(Expected(), info->get_ClientVersionInfo(CLIENTVERSION_INSTALLED, &version));
}

// The script object refuses as the others do, and so does the credential manager it handed out
// before its site was set: the object passes its site on.
TEST_P(SiteRule, AppliesToTheScriptObjectAndItsCredentialManager) {
    CComPtr<ISSOScript> script = Make<CSSOScript, ISSOScript>();
    CComPtr<IUnknown> unknown;
    // The credential manager is handed out before the script object has any site.
    ASSERT_EQ(S_OK, script->ObtainSSOObject(&unknown));
    CComQIPtr<IEFS> efs(unknown);
    ASSERT_TRUE(efs);

    SetSite(script);
    VARIANT_BOOL loggedIn = VARIANT_FALSE;
    // Setting the site on the script object alone makes the earlier credential manager refuse as
    // well.
    EXPECT_EQ(Expected(), efs->LoggedIn(&loggedIn));
    CComPtr<IUnknown> again;
    EXPECT_EQ(Expected(), script->ObtainSSOObject(&again));
    long status = 0;
    EXPECT_EQ(Expected(), script->ClearParameters(&status));
    EXPECT_EQ(Expected(), script->AddParameter(CComBSTR(L"server"), CComBSTR(stub.HttpsUrl().c_str()), &status));
    CComBSTR version;
    EXPECT_EQ(Expected(), script->GetVersion(&version));
    EXPECT_EQ(Expected(), script->SetLumenMode());
    EXPECT_EQ(Expected(), script->DeleteZEPTempFiles(FALSE));
    EXPECT_EQ(Expected(), script->DeleteNrXmlFiles(FALSE));
    user.SetDWORD("TestFlags", 0x04);
    CComBSTR played;
    EXPECT_EQ(Expected(), script->PlaybackByUser(0, CComBSTR(L"main"), CComBSTR(L"u"), CComBSTR(L"p"), CComBSTR(L""),
                                                 CComBSTR(L"C"), &played));
    if (GetParam().served) {
        EXPECT_EQ(1, stub.WaitForCount("/played", 1, 30000));
    } else {
        EXPECT_EQ(0, stub.Count("/cpscript.asp"));
        EXPECT_FALSE(Exists(Path("CorvPPt.js")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SiteRule,
    ::testing::Values(
        PageCase{"service_page", [](const std::wstring& s) { return Browser(Keep(s + L"/request.asp?KEY=1")); }, true},
        PageCase{"service_document", [](const std::wstring& s) { return Document(Keep(s + L"/request.asp")); }, true},
        PageCase{"service_over_http",
                 [](const std::wstring& s) { return Browser(Keep(L"http" + s.substr(5) + L"/request.asp")); }, false},
        PageCase{"other_server", [](const std::wstring&) { return Browser(L"https://elsewhere.test/request.asp"); }, false},
        PageCase{"web_host_without_page", [](const std::wstring&) { return SecurityManagerOnly(); }, false},
        PageCase{"script_host", [](const std::wstring&) { return SiteSetup(); }, true}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
