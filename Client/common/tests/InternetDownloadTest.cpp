// Downloads through URL monikers into memory and into files, against the service stand-in.
#include "HttpHelpers.h"

#include <urlmon.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "HttpTestSupport.h"
#include "StubTest.h"
#include "TestFolder.h"

namespace {

using corvtest::ScratchFolder;
using corvtest::StubAnswer;

const bool g_log = corvtest::LogBesideProgram();

class Download : public corvtest::StubSchemeTest {
protected:
    // Downloads into memory and checks that no temporary file stays behind.
    std::unique_ptr<char[]> ToBuffer(const std::string& url, int* length) {
        // The listing taken before the call is compared with the one taken after it, so any
        // CVT*.tmp file the download leaves behind fails the test.
        const std::set<std::string> before = corvtest::TemporaryDownloadFiles();
        *length = -5;
        std::unique_ptr<char[]> buffer = InternetDownloadToBuffer(length, url.c_str());
        EXPECT_EQ(corvtest::TemporaryDownloadFiles(), before) << "a CVT*.tmp file was left behind";
        return buffer;
    }
};

// The body holds every byte value, NUL included, so truncation at a zero byte or any other change
// to the bytes would show.
TEST_P(Download, ToBufferKeepsEveryByte) {
    const std::string bytes = corvtest::PatternBytes(150000);
    StubAnswer answer;
    answer.body = bytes;
    // 150,000 bytes go as nine 16,384-byte pieces and one of 2,544 bytes.
    answer.chunkSize = 16384;
    ASSERT_TRUE(stub.SetAnswer("/data.bin", answer));
    int length = 0;
    std::unique_ptr<char[]> buffer = ToBuffer(Url("/data.bin?v=1"), &length);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(length, 150000);
    EXPECT_EQ(std::string(buffer.get(), length), bytes);
    // The buffer holds one byte more than length, and that byte is a NUL.
    EXPECT_EQ(buffer[length], '\0');
    // The query travels to the server; it is only kept out of the log.
    EXPECT_EQ(Last("/data.bin", "query"), "v=1");
}

TEST_P(Download, ZeroByteFileGivesAnEmptyTerminatedBuffer) {
    ASSERT_TRUE(SetBody("/empty.xml", ""));
    int length = -1;
    std::unique_ptr<char[]> buffer = ToBuffer(Url("/empty.xml"), &length);
    ASSERT_TRUE(buffer);
    // An empty body still yields a buffer, not a null pointer, and the length is set to zero.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_P(Download, FailuresGiveNothingAndLeaveNoTemporaryFile) {
    ASSERT_TRUE(SetBody("/error.xml", "<html>server error</html>", 500));
    StubAnswer cut;  // the connection closes after half of the announced length
    cut.body = corvtest::PatternBytes(20000);
    // The stub announces 40,000 bytes but sends 20,000, so the download ends early and must count
    // as a failure.
    cut.contentLength = 40000;
    ASSERT_TRUE(stub.SetAnswer("/cut.xml", cut));
    struct Case {
        std::string url;
        const char* what;
    } cases[] = {
        {Url("/missing.xml"), "404"},
        {Url("/error.xml"), "500"},
        {Url("/cut.xml"), "cut short"},
        {(Https() ? "https://localhost:" : "http://localhost:") + std::to_string(corvtest::DeadLoopbackPort()) + "/x",
         "unreachable"},
    };
    for (const Case& c : cases) {
        int length = -1;
        EXPECT_FALSE(ToBuffer(c.url, &length)) << c.what;
        // On every failure the length is reset to 0 along with the null buffer.
        EXPECT_EQ(length, 0) << c.what;
    }
}

TEST_P(Download, EveryDownloadAsksTheServerAgain) {
    ASSERT_TRUE(SetBody("/config.xml", "first"));
    int length = 0;
    std::unique_ptr<char[]> first = ToBuffer(Url("/config.xml"), &length);
    ASSERT_TRUE(SetBody("/config.xml", "second answer"));
    std::unique_ptr<char[]> second = ToBuffer(Url("/config.xml"), &length);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first.get(), "first");
    EXPECT_STREQ(second.get(), "second answer");
    // Two requests reached the server, so the second call did not take its answer from any cache.
    EXPECT_EQ(stub.Count("/config.xml"), 2);
}

TEST_P(Download, ToFile) {
    // Each scheme gets its own scratch folder, so the two runs never share a file.
    ScratchFolder scratch(Https() ? "download-https" : "download-http");
    const std::string bytes = corvtest::PatternBytes(5000);
    ASSERT_TRUE(SetBody("/Corvanelink/Client/Download/CorvSetup.exe", bytes));
    const std::string path = scratch / "CorvSetup.exe";
    EXPECT_EQ(InternetDownloadToFile(Url("/Corvanelink/Client/Download/CorvSetup.exe").c_str(), path.c_str()), S_OK);
    EXPECT_EQ(corvtest::ReadWholeFile(path), bytes);

    // An error page is no download.
    EXPECT_EQ(InternetDownloadToFile(Url("/Corvanelink/Client/Download/Missing.exe").c_str(),
                                     (scratch / "Missing.exe").c_str()),
              INET_E_DOWNLOAD_FAILURE);
    // A null URL is refused with E_POINTER before any download is attempted.
    EXPECT_EQ(InternetDownloadToFile(nullptr, path.c_str()), E_POINTER);
}

CORV_INSTANTIATE_SCHEMES(Download);

TEST(DownloadArguments, Missing) {
    int length = 7;
    EXPECT_FALSE(InternetDownloadToBuffer(&length, nullptr));
    // A null URL leaves the length exactly as it was, unlike the failures above, which set it to
    // 0.
    EXPECT_EQ(length, 7);
    // A null length pointer also yields a null buffer.
    EXPECT_FALSE(InternetDownloadToBuffer(nullptr, "http://localhost/"));
}

}  // namespace
