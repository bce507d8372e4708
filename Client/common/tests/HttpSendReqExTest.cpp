// Uploads by PUT against the service stand-in.
#include "HttpHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "HttpTestSupport.h"
#include "StubTest.h"
#include "TestFolder.h"

namespace {

using corvtest::ScratchFolder;

// Calls LogBesideProgram during static initialization, so it runs before any test.
const bool g_log = corvtest::LogBesideProgram();

// Each test runs once for each scheme that CORV_INSTANTIATE_SCHEMES sets up below, and Https()
// tells which run is active.
class Upload : public corvtest::StubSchemeTest {
protected:
    ScratchFolder scratch{"upload"};
};

TEST_P(Upload, FilesArriveWhole) {
    // 2,048 bytes go as two full blocks and an empty one; the others lie around the block size
    for (size_t size : {2048u, 0u, 1u, 1023u, 1024u, 1025u, 70000u}) {
        const std::string bytes = corvtest::PatternBytes(size);
        // Each size has its own local file, so no file is overwritten by the next one in the loop.
        const std::string file = scratch / ("export" + std::to_string(size) + ".dat");
        ASSERT_TRUE(corvtest::WriteWholeFile(file, bytes));
        // The server path follows the size; 1023, for example, goes to "/upload/1023.dat".
        const std::string path = "/upload/" + std::to_string(size) + ".dat";
        // the URL's own path is not where the file goes
        EXPECT_EQ(HttpSendReqEx(path.c_str(), Url("/ignored/path").c_str(), file.c_str()), 1) << size;
        std::string received;
        // The stub hands back the bytes it received at that path, and the checks after it read the
        // details of the last request to it.
        ASSERT_TRUE(stub.Upload(path, &received)) << size;
        EXPECT_EQ(received.size(), size);
        // EXPECT_TRUE is used here so that a mismatch does not print both bodies, which can be up
        // to 70,000 bytes each.
        EXPECT_TRUE(received == bytes) << size;
        EXPECT_EQ(Last(path, "method"), "PUT");
        EXPECT_EQ(Last(path, "header:Content-Length"), std::to_string(size));
        EXPECT_EQ(Last(path, "header:User-Agent"), "Corvanelink");
        EXPECT_EQ(Last(path, "scheme"), Https() ? "https" : "http");
        EXPECT_EQ(corvtest::ReadWholeFile(file), bytes) << "the local file is unchanged";
    }
    // None of the seven uploads reached the URL's own path.
    EXPECT_EQ(stub.Count("/ignored/path"), 0);
}

TEST_P(Upload, AMissingFileSendsNothingAndIsNotCreated) {
    const std::string file = scratch / "missing.dat";
    EXPECT_EQ(HttpSendReqEx("/upload/missing.dat", Url("/").c_str(), file.c_str()), 0);
    // The failed upload must not have created the file it was asked to read.
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(stub.Count("/upload/missing.dat"), 0);
}

TEST_P(Upload, AReadOnlyFileIsSent) {
    const std::string file = scratch / "readonly.dat";
    ASSERT_TRUE(corvtest::WriteWholeFile(file, "read-only export"));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(HttpSendReqEx("/upload/readonly.dat", Url("/").c_str(), file.c_str()), 1);
    // The attribute is cleared right after the call, before any ASSERT below can end the test, so
    // the file does not stay read-only.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::string received;
    ASSERT_TRUE(stub.Upload("/upload/readonly.dat", &received));
    EXPECT_EQ(received, "read-only export");
}

CORV_INSTANTIATE_SCHEMES(Upload);

// These refusals return 0 without needing the stub: a scheme other than HTTP, a 64-character host
// name, text that is no URL, a port that refuses the connection, and a null upload path.
TEST(UploadRefusals, SchemeHostAndServer) {
    ScratchFolder scratch("upload-refusals");
    const std::string file = scratch / "x.dat";
    ASSERT_TRUE(corvtest::WriteWholeFile(file, "x"));
    const std::string deadPort = std::to_string(corvtest::DeadLoopbackPort());
    EXPECT_EQ(HttpSendReqEx("/x", "ftp://localhost/x", file.c_str()), 0);
    EXPECT_EQ(HttpSendReqEx("/x", ("http://" + std::string(64, 'h') + "/").c_str(), file.c_str()), 0);
    EXPECT_EQ(HttpSendReqEx("/x", "not a url", file.c_str()), 0);
    EXPECT_EQ(HttpSendReqEx("/x", ("http://localhost:" + deadPort + "/").c_str(), file.c_str()), 0);
    EXPECT_EQ(HttpSendReqEx(nullptr, "http://localhost/", file.c_str()), 0);
}

}  // namespace
