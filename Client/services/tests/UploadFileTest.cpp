// Upload scripts of both classes, run by Wine's wscript.exe: the script PUTs the file to the
// service stand-in with MSXML's request object; the test compares the bytes that arrived.
#include <gtest/gtest.h>

#include "CExportDirectory.h"
#include "CRequest.h"
#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;

// Arguments: the file, the URL to PUT it to, and a URL to GET first ("-": none). Wine's
// WScript.Sleep fails, so a slow answer of the stand-in keeps a script running.
const wchar_t kUploadScript[] =
    L"var a = WScript.Arguments;\r\n"
    L"if (a.Item(2) != \"-\") { var w = new ActiveXObject(\"MSXML2.XMLHTTP\"); w.open(\"GET\", a.Item(2), false); w.send(); }\r\n"
    L"var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\r\n"
    L"var f = fso.OpenTextFile(a.Item(0), 1);\r\n"
    L"var text = f.AtEndOfStream ? \"\" : f.ReadAll();\r\n"
    L"f.Close();\r\n"
    L"var x = new ActiveXObject(\"MSXML2.XMLHTTP\");\r\n"
    L"x.open(\"PUT\", a.Item(1), false);\r\n"
    L"x.send(text);\r\n";

// UploadFile of one of the two classes.
using UploadCall = std::function<HRESULT(BSTR file, BSTR script, BSTR parameters)>;

class UploadFile : public ExportDirTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ExportDirTest::SetUp();
        if (std::string(GetParam()) == "Request") {
            CComPtr<IRequest> request = Make<CRequest, IRequest>();
            upload = [request](BSTR f, BSTR s, BSTR p) { return request->UploadFile(f, s, p); };
        } else {
            CComPtr<IExportDirectory> directory = Make<CExportDirectory, IExportDirectory>();
            upload = [directory](BSTR f, BSTR s, BSTR p) { return directory->UploadFile(f, s, p); };
        }
    }

    HRESULT Upload(const std::string& file, const std::string& parameters, const wchar_t* script = kUploadScript) {
        return upload(CComBSTR(file.c_str()), CComBSTR(script), CComBSTR(parameters.c_str()));
    }

    std::string Parameters(const std::string& file, const std::string& target, const std::string& first = "-") {
        return "\"" + file + "\" " + stub.HttpsUrl() + target + " " + first;
    }

    std::vector<std::string> Scripts() { return Names(exportDir, "*.js"); }

    UploadCall upload;
};

TEST_P(UploadFile, TheScriptSendsTheFile) {
    const std::string bytes = "upload of " + std::string(GetParam()) + "\r\nline two\r\n";
    ASSERT_TRUE(WriteFile(Path("upload.txt"), bytes));
    const std::string target = std::string("/upload/") + GetParam() + ".txt";
    EXPECT_EQ(S_OK, Upload(Path("upload.txt"), Parameters(Path("upload.txt"), target)));
    ASSERT_EQ(1, stub.WaitForCount(target, 1, 30000));
    std::string arrived;
    ASSERT_TRUE(stub.Upload(target, &arrived));
    EXPECT_EQ(bytes, arrived);
    // The script stays for the clean-up of old scripts; its name tells the class.
    const std::vector<std::string> scripts = Scripts();
    ASSERT_EQ(1u, scripts.size());
    EXPECT_EQ(std::string(GetParam()) == "Request" ? "BRU" : "CVU", scripts[0].substr(0, 3));
}

TEST_P(UploadFile, RefusedCallsStartNothing) {
    ASSERT_TRUE(WriteFile(Path("upload.txt"), "x"));
    // A token that the script host would take as its own option.
    EXPECT_EQ(E_INVALIDARG, Upload(Path("upload.txt"), "a //E:vbscript"));
    EXPECT_EQ(E_INVALIDARG, Upload(Path("upload.txt"), "\"//H:cscript\""));
    // Outside the export directory.
    EXPECT_EQ(E_INVALIDARG, Upload("C:\\windows\\win.ini", Parameters("C:\\windows\\win.ini", "/upload/outside")));
    EXPECT_EQ(E_INVALIDARG, Upload(Path("..\\upload.txt"), ""));
    // A missing file: the rule's result, and nothing started.
    EXPECT_EQ(S_OK, Upload(Path("missing.txt"), Parameters(Path("missing.txt"), "/upload/missing")));
    EXPECT_TRUE(Scripts().empty());
    EXPECT_EQ(0, stub.WaitForCount("/upload/missing", 1, 2000));
}

TEST_P(UploadFile, TheScriptInheritsNoHandleOfTheCaller) {
    ASSERT_TRUE(WriteFile(Path("upload.txt"), "slow"));
    InheritablePipe pipe;
    const std::string target = std::string("/upload/slow-") + GetParam();
    corvtest::StubAnswer slow;
    slow.delayMs = 8000;
    stub.SetAnswer("/slow", slow);
    EXPECT_EQ(S_OK, Upload(Path("upload.txt"), Parameters(Path("upload.txt"), target, stub.HttpsUrl() + "/slow")));
    // With no other holder of the write end, the pipe ends at once although the script runs on.
    EXPECT_TRUE(pipe.BreaksWhenClosed());
    EXPECT_EQ(0, stub.Count(target));
    EXPECT_EQ(1, stub.WaitForCount(target, 1, 30000));
}

INSTANTIATE_TEST_SUITE_P(Classes, UploadFile, ::testing::Values("Request", "ExportDirectory"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
