// The road of one request, played by the built programs under Wine: the monitor started by its
// launch command, the master login through its dialog, two exports handed over, read by the
// request page's script inside the browser stand-in, completed, written to the diary, a carrier
// login played back; once in a normal browser and once in one that believes it is Protected-Mode
// Internet Explorer; then "shutdown". Every hand-over is checked where it lands.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Road.h"

namespace {

using road::PassResult;
using road::Road;

class RoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        road_.reset(new Road([](const std::string& line) { printf("  %s\n", line.c_str()); }));
        road_->CreateMasterLogin() && road_->WriteCarrierSite();
    }
    static void TearDownTestSuite() { road_.reset(); }

    static bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // XML without the white space between its tags: the request queue keeps an XML export as its
    // parsed document, and Wine's MSXML writes that with indentation of its own.
    static std::string WithoutLayout(const std::string& text) {
        std::string out;
        size_t at = 0;
        while (at < text.size()) {
            const size_t close = text.find('>', at);
            if (close == std::string::npos) break;
            out.append(text, at, close + 1 - at);
            at = text.find_first_not_of(" \t\r\n", close + 1);
            if (at != std::string::npos && text[at] != '<') at = close + 1;
            if (at == std::string::npos) at = text.size();
        }
        return out + text.substr(at);
    }

    // Every hand-over of one pass.
    static void ExpectPass(const PassResult& pass) {
        const char* expectedProgram = pass.protectedMode ? "CorvUser.exe" : "iexplore.exe";
        EXPECT_EQ(pass.browserProtected, pass.protectedMode ? "yes" : "no");
        for (const road::RequestRun* run : {&pass.xml, &pass.al3}) {
            SCOPED_TRACE(run->exportPath);
            EXPECT_EQ(run->launchExit, 0) << "the later instance hands over and ends with 0";
            ASSERT_EQ(run->key.size(), 37u) << run->key;
            EXPECT_EQ(run->key[0], run == &pass.xml ? 'X' : 'L');
            EXPECT_FALSE(Exists(run->exportPath)) << "the export is wiped and deleted";
            EXPECT_EQ(road::FormValue(run->pageReport, "content"), "201") << run->pageReport;
            EXPECT_EQ(road::FormValue(run->pageReport, "complete"), "ok") << run->pageReport;
            EXPECT_EQ(road::FormValue(run->pageReport, "error"), "") << run->pageReport;
            const bool xml = run == &pass.xml;
            EXPECT_NE((xml ? WithoutLayout(run->posted) : run->posted).find(run->exportContent), std::string::npos)
                << "the service holds the export's content: " << run->posted;
        }
        EXPECT_EQ(road::FormValue(pass.al3.pageReport, "diary"), "written");
        EXPECT_EQ(road::FormValue(pass.xml.pageReport, "diary"), "none");
        EXPECT_TRUE(pass.leftInExportDir.empty()) << ::testing::PrintToString(pass.leftInExportDir);

        // The diary import program got the transaction: the AL3 message, a remark, the trailer.
        EXPECT_NE(pass.diaryRecord.find("inherited: no"), std::string::npos) << pass.diaryRecord;
        const size_t diary = pass.diaryRecord.find("diary: 1MHG176IIG ROAD EXPORT 01");
        EXPECT_NE(diary, std::string::npos) << pass.diaryRecord;
        EXPECT_NE(pass.diaryRecord.find("5RMK", diary), std::string::npos) << pass.diaryRecord;
        EXPECT_NE(pass.diaryRecord.find("3MTG130 TRAILER", diary), std::string::npos) << pass.diaryRecord;

        EXPECT_EQ(pass.playback.status, "started");
        EXPECT_EQ(pass.playback.scriptReport, "done");
        EXPECT_EQ(pass.playback.user, Road::kCarrierUser);
        EXPECT_EQ(pass.playback.password, Road::kCarrierPassword);
        EXPECT_EQ(pass.playback.pin, Road::kCarrierPin);

        // Where the work ran: in the page's browser, or in CorvUser for a protected page.
        EXPECT_EQ(pass.contentReaders, std::set<std::string>{expectedProgram});
        EXPECT_EQ(pass.playbackStarters, std::set<std::string>{expectedProgram});

        const std::vector<std::string> secrets = {Road::kMasterPassword, Road::kCarrierPassword, Road::kCarrierPin,
                                                  "ROADAL3-7Q4Z", "ROADXML-5K2W", "ROAD-PX-8812"};
        EXPECT_EQ(road_->LogLinesHolding(secrets), std::vector<std::string>{}) << "no log line holds a secret or content";
    }

    static std::unique_ptr<Road> road_;
};

std::unique_ptr<Road> RoadTest::road_;

TEST_F(RoadTest, NormalPassHandsEveryStepOver) {
    ASSERT_TRUE(road_->ok()) << road_->failure();
    PassResult pass;
    EXPECT_TRUE(road_->PlayPass(false, &pass)) << road_->failure();
    ExpectPass(pass);
}

TEST_F(RoadTest, ProtectedPassGoesThroughCorvUser) {
    ASSERT_TRUE(road_->ok()) << road_->failure();
    PassResult pass;
    EXPECT_TRUE(road_->PlayPass(true, &pass)) << road_->failure();
    ExpectPass(pass);
}

TEST_F(RoadTest, ShutdownEndsTheMonitorAndItsKeyFiles) {
    ASSERT_TRUE(road_->ok()) << road_->failure();
    // A request left queued (its page has no script now): its key file must go with the monitor.
    corvtest::StubAnswer plainPage;
    plainPage.body = "<html><head><title>Corvanelink request</title></head><body>queued</body></html>";
    ASSERT_TRUE(road_->Stub().SetAnswer("/", plainPage));
    ASSERT_EQ(road_->RunLaunchCommand("\"" + road_->WriteExport(road::ExportKind::Xml) + "\""), 0);
    ASSERT_EQ(road_->ExportDirFiles("*.nr.xml").size(), 1u);
    long monitorExit = -1;
    EXPECT_TRUE(road_->Shutdown(&monitorExit)) << road_->failure();
    EXPECT_EQ(monitorExit, 0);
    EXPECT_TRUE(road_->ExportDirFiles("*.nr.xml").empty());
}

}  // namespace
