// The service's pages of the credential manager: the configuration and quick-link pages opened in
// the browser (a recorder program in Internet Explorer's place), and the file upload by PUT to the
// configured service server, refused to a page of another server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "HttpTestSupport.h"
#include "KWServerTestSupport.h"
#include "PageSiteStandIns.h"
#include "RegistryKeys.h"
#include "TestFiles.h"

namespace {

using efstest::As;
using kwtest::KWServerTest;

const char kIEAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

// Turns a forward-slash path into one on drive Z: with backslashes, e.g. "/work/rec" becomes
// "Z:\work\rec", so the recorder's folder can be named as a path inside the prefix.
std::string HostPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

class ServicePages : public KWServerTest {
protected:
    void SetUp() override {
        KWServerTest::SetUp();
        // Besides pointing the IE entry at the recorder, the microsoft-edge class key is removed,
        // leaving the recorder as the program these pages are opened with.
        m_ie.SetString("", nullptr, HostPath(CORV_RECORDER_DIR) + "\\IERecorder.exe");
        m_edge.Remove();
        // A record left by an earlier test would otherwise be taken as this test's launch by
        // TakeOpenedURL.
        DeleteFileA(Record().c_str());
    }
    static std::string Record() { return corvtest::ShardRecord(HostPath(CORV_RECORDER_DIR) + "\\IERecorder"); }
    // The URL the browser stand-in was started with; empty when it did not run.
    std::string TakeOpenedURL() {
        // Polls every 20 ms for up to 20 s until the recorder's record file can be opened, then
        // returns its last line.
        for (int waited = 0; waited < 20000; waited += 20) {
            std::ifstream in(Record(), std::ios::binary);
            if (in) {
                std::string line, last;
                while (std::getline(in, line)) last = line;
                in.close();
                // The record is deleted once read, so the next call waits for the next launch
                // rather than rereading this one.
                DeleteFileA(Record().c_str());
                return last;
            }
            Sleep(20);
        }
        return "";
    }

    corvtest::SavedKeyTree m_ie{HKEY_LOCAL_MACHINE, kIEAppPath};
    corvtest::SavedKeyTree m_edge{HKEY_CLASSES_ROOT, "microsoft-edge"};
};

TEST_F(ServicePages, ConfigureAndQuickLinkOpenTheServicePages) {
    // Configure opens the Server host's index page with https, even though the configured address
    // is http; a ManagementPage value replaces that page and is also opened with https.
    user.SetString("Server", "http://svc.example.com");
    EXPECT_EQ(S_OK, efs->Configure());
    EXPECT_EQ("https://svc.example.com/index.asp?page=manage", TakeOpenedURL());
    user.SetString("ManagementPage", "http://manage.example.com/admin");
    EXPECT_EQ(S_OK, efs->Configure());
    EXPECT_EQ("https://manage.example.com/admin", TakeOpenedURL());

    EXPECT_EQ(S_OK, efs->QuickLink(CComBSTR(L"AMS360")));
    EXPECT_EQ("https://svc.example.com/qlinks.asp?system=ams360", TakeOpenedURL());
    // The system name is lowercased and percent-encoded: the space, "&", "=" and "#" become %20,
    // %26, %3D and %23, and the accented letter goes out as the single byte %E9, not as UTF-8.
    EXPECT_EQ(S_OK, efs->QuickLink(CComBSTR(L"Agency Pro&x=1#\u00C9")));
    EXPECT_EQ("https://svc.example.com/qlinks.asp?system=agency%20pro%26x%3D1%23%E9", TakeOpenedURL());
}

class Upload : public KWServerTest {
protected:
    void SetUp() override {
        KWServerTest::SetUp();
        user.SetString("Server", stub.HttpsUrl());
        m_local = corvtest::UniqueName("C:\\windows\\temp\\kw-upload") + ".bin";
        m_bytes = corvtest::PatternBytes(5000);
        ASSERT_TRUE(corvtest::WriteWholeFile(m_local, m_bytes));
    }
    void TearDown() override {
        DeleteFileA(m_local.c_str());
        KWServerTest::TearDown();
    }
    // Status starts at -7, so a call that never writes it, like the refused one, reads back as -7.
    // Every upload goes to folder "uploads/in".
    long Send(IEFS* object, long mode, const std::string& local, const wchar_t* serverFile, HRESULT expected = S_OK) {
        long status = -7;
        EXPECT_EQ(expected, object->UploadFile(mode, CComBSTR(local.c_str()), CComBSTR(L"uploads/in"),
                                               CComBSTR(serverFile), 10, &status));
        return status;
    }
    // An empty path counts PUT requests to any path.
    int Puts() const { return stub.Count(std::string(), "PUT"); }

    std::string m_local, m_bytes;
};

TEST_F(Upload, BothModesDeliverTheFile) {
    EXPECT_EQ(1, Send(efs, 0, m_local, L"/kw-put.bin"));
    std::string bytes;
    ASSERT_TRUE(stub.Upload("/kw-put.bin", &bytes));
    EXPECT_EQ(m_bytes, bytes);

    // Mode 1 names no request path: the server file name is not used.
    EXPECT_EQ(1, Send(efs, 1, m_local, L"/ignored.bin"));
    EXPECT_FALSE(stub.Upload("/ignored.bin", &bytes));
    // In mode 1 the file arrives at "/", the server's root.
    ASSERT_TRUE(stub.Upload("/", &bytes));
    EXPECT_EQ(m_bytes, bytes);
    EXPECT_EQ(2, Puts());
}

TEST_F(Upload, NothingIsSentWithoutAFile) {
    const std::string folder = corvtest::UniqueName("C:\\windows\\temp\\kw-folder");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // Both a missing file and a folder give status 0 with no request sent.
    EXPECT_EQ(0, Send(efs, 0, m_local + ".missing", L"/missing.bin"));
    EXPECT_EQ(0, Send(efs, 0, folder, L"/folder.bin"));
    RemoveDirectoryA(folder.c_str());
    EXPECT_EQ(0, Puts());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_local + ".missing").c_str())) << "nothing is created";
}

TEST_F(Upload, APageOfAnotherServerIsRefused) {
    // The site reports a page on another host than the configured server; after SetSite the test
    // drops its own reference.
    corvtest::TestSite* site = new corvtest::TestSite(corvtest::Browser(L"https://evil.example.com/page"));
    ASSERT_EQ(S_OK, As<IObjectWithSite>(efs)->SetSite(static_cast<IOleClientSite*>(site)));
    site->Release();
    // E_ACCESSDENIED comes back with the status still -7. The admin URL, quick links and
    // configuration are refused the same way.
    EXPECT_EQ(-7, Send(efs, 0, m_local, L"/evil.bin", E_ACCESSDENIED));
    CComBSTR url;
    EXPECT_EQ(E_ACCESSDENIED, efs->GetWebAdminURL(&url));
    EXPECT_EQ(E_ACCESSDENIED, efs->QuickLink(CComBSTR(L"x")));
    EXPECT_EQ(E_ACCESSDENIED, efs->Configure());
    EXPECT_EQ(0, Puts());
}

}  // namespace
