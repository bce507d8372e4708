// The road with faults and bad input along it, played by the built programs under Wine: the
// service refusing the content once, the monitor killed between two exports, an export still held
// by its writer, and the browser killed while a carrier login is played back. Each case has a
// road of its own, so that what it breaks never reaches the next one.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MonitorLink.h"
#include "Road.h"
#include "TestFiles.h"
#include "TestProcess.h"

namespace {

using road::ExportKind;
using road::FormValue;
using road::PlaybackRun;
using road::RequestRun;
using road::Road;
using road::StubRecord;

void Say(const std::string& line) { printf("  %s\n", line.c_str()); }

using corvtest::FileExists;
using corvtest::ReadWholeFile;

// The service answers the next content post with 500 and takes the ones after it.
bool RefuseNextContentPost(const corvtest::ServiceStubClient& stub) {
    corvtest::StubAnswer refused;
    refused.status = 500;
    refused.body = "service busy";
    refused.method = "POST";
    corvtest::StubAnswer taken;
    taken.handler = "upload";
    taken.method = "POST";
    return stub.SetAnswer("/request/content", refused) && stub.SetAnswer("/request/content", taken, true);
}

// The page reports of the key, in order of arrival.
std::vector<std::string> PageReports(const Road& road, const std::string& key) {
    std::vector<StubRecord> records;
    road::ReadStubRecords(road.Stub(), "/road/page", &records);
    std::vector<std::string> reports;
    for (const StubRecord& r : records)
        if (FormValue(r.body, "key") == key) reports.push_back(r.body);
    return reports;
}

// Waits for the key's count-th page report; empty when it did not come.
std::string WaitForPageReport(const Road& road, const std::string& key, size_t count, DWORD ms = 60000) {
    for (DWORD waited = 0; waited <= ms; waited += 100, Sleep(100)) {
        const std::vector<std::string> reports = PageReports(road, key);
        if (reports.size() >= count) return reports[count - 1];
    }
    return std::string();
}

// What the service took for the key: the body of its last content post that it answered 2xx.
std::string ContentTaken(const Road& road, const std::string& key) {
    std::vector<StubRecord> records;
    road::ReadStubRecords(road.Stub(), "/request/content", &records);
    std::string taken;
    for (const StubRecord& r : records)
        if (FormValue(r.query, "key") == key && r.answerStatus >= 200 && r.answerStatus < 300) taken = r.body;
    return taken;
}

// Whether the content the service took holds the export's text. An XML export is queued as its
// parsed document, laid out anew, so blanks and line ends are left out of the comparison.
bool HoldsExport(const std::string& taken, const std::string& exportContent) {
    auto bare = [](const std::string& text) {
        std::string kept;
        for (char c : text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') kept += c;
        return kept;
    };
    const std::string content = bare(exportContent);
    return !content.empty() && bare(taken).find(content) != std::string::npos;
}

// The key files of the export directory, as key bases.
std::set<std::string> QueuedKeys(const Road& road) {
    std::set<std::string> keys;
    for (const std::string& name : road.ExportDirFiles("*.nr.xml")) keys.insert(name.substr(0, name.size() - 7));
    return keys;
}

// An XML export along the road whose content the service refuses (500) once: its page does not
// complete it, so it stays queued.
::testing::AssertionResult RunRefusedRequest(Road& road, RequestRun* run) {
    if (!road.ok()) return ::testing::AssertionFailure() << road.failure();
    if (!RefuseNextContentPost(road.Stub())) return ::testing::AssertionFailure() << "the stand-in takes no answer";
    if (!road.RunRequest(ExportKind::Xml, false, run)) return ::testing::AssertionFailure() << road.failure();
    if (FormValue(run->pageReport, "content") != "500" || !FormValue(run->pageReport, "complete").empty())
        return ::testing::AssertionFailure() << "page: " << run->pageReport;
    if (FileExists(run->exportPath)) return ::testing::AssertionFailure() << "the export was not queued";
    if (QueuedKeys(road) != std::set<std::string>{run->key})
        return ::testing::AssertionFailure() << "the key file of " << run->key << " did not stay alone";
    return ::testing::AssertionSuccess();
}

TEST(RoadFault, RefusedContentStaysQueuedUntilASecondPageLoad) {
    Road road(Say);
    RequestRun run;
    ASSERT_TRUE(RunRefusedRequest(road, &run));

    ASSERT_TRUE(road.OpenRequestPage(run.key));
    const std::string second = WaitForPageReport(road, run.key, 2);
    Say("second page load: [" + second + "]");
    EXPECT_EQ(FormValue(second, "content"), "201") << second;
    EXPECT_EQ(FormValue(second, "complete"), "ok") << second;
    EXPECT_TRUE(HoldsExport(ContentTaken(road, run.key), run.exportContent));
    EXPECT_TRUE(QueuedKeys(road).empty());
}

TEST(RoadFault, MonitorKilledBetweenTwoExportsLosesNothingQueued) {
    Road road(Say);
    RequestRun first;
    ASSERT_TRUE(RunRefusedRequest(road, &first)) << "the first request stays queued";

    ASSERT_TRUE(TerminateProcess(road.MonitorProcess(), 1));
    ASSERT_EQ(WaitForSingleObject(road.MonitorProcess(), 30000), WAIT_OBJECT_0);

    // The next launch command finds no monitor: it becomes the monitor and queues its export.
    std::string content;
    const std::string exportPath = road.WriteExport(ExportKind::Al3, &content);
    ASSERT_FALSE(exportPath.empty());
    ASSERT_TRUE(road.LaunchMonitor("\"" + exportPath + "\"")) << "the next launch becomes the monitor";

    std::string secondKey;
    for (DWORD waited = 0; waited <= 60000 && secondKey.empty(); waited += 100, Sleep(100))
        for (const std::string& key : QueuedKeys(road))
            if (key != first.key) secondKey = key;
    const std::string secondReport = secondKey.empty() ? "" : WaitForPageReport(road, secondKey, 1);
    Say("after the kill, the next launch's page: [" + secondReport + "]");
    EXPECT_EQ(FormValue(secondReport, "complete"), "ok") << secondReport;
    EXPECT_TRUE(HoldsExport(ContentTaken(road, secondKey), content));
    HWND monitor = FindMonitorWindow(ProgramOfCommandLine(road.LaunchCommand().c_str()));
    DWORD monitorPid = 0;
    if (monitor) GetWindowThreadProcessId(monitor, &monitorPid);
    EXPECT_EQ(monitorPid, road.MonitorProcessId()) << "one monitor: the next launch";

    // The request queued before the kill is still there for its page.
    ASSERT_TRUE(road.OpenRequestPage(first.key));
    const std::string firstReport = WaitForPageReport(road, first.key, 2);
    EXPECT_EQ(FormValue(firstReport, "complete"), "ok") << firstReport;
    EXPECT_TRUE(HoldsExport(ContentTaken(road, first.key), first.exportContent));
    EXPECT_TRUE(QueuedKeys(road).empty());

    long monitorExit = -1;
    EXPECT_TRUE(road.Shutdown(&monitorExit)) << road.failure();
    EXPECT_EQ(monitorExit, 0);
}

TEST(RoadFault, ExportHeldByItsWriterIsQueuedOnceReleased) {
    Road road(Say);
    ASSERT_TRUE(road.ok()) << road.failure();
    std::string content;
    const std::string exportPath = road.WriteExport(ExportKind::Al3, &content);
    ASSERT_FALSE(exportPath.empty());
    HANDLE writer = CreateFileA(exportPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);

    EXPECT_EQ(road.RunLaunchCommand("\"" + exportPath + "\""), 0) << "handed over at once";
    Sleep(2000);
    EXPECT_TRUE(QueuedKeys(road).empty()) << "queued while its writer held it";
    EXPECT_TRUE(FileExists(exportPath));
    const DWORD released = GetTickCount();
    CloseHandle(writer);

    std::string key;
    for (DWORD waited = 0; waited <= 30000 && key.empty(); waited += 50, Sleep(50)) {
        std::vector<StubRecord> reports;
        road::ReadStubRecords(road.Stub(), "/road/page", &reports);
        if (!reports.empty()) key = FormValue(reports.back().body, "key");
    }
    Say("export released; its page reported " + std::to_string(GetTickCount() - released) + " ms later");
    ASSERT_EQ(key.size(), 37u) << key;
    const std::string report = WaitForPageReport(road, key, 1);
    EXPECT_EQ(FormValue(report, "complete"), "ok") << report;
    EXPECT_TRUE(HoldsExport(ContentTaken(road, key), content));
    EXPECT_FALSE(FileExists(exportPath));
    EXPECT_TRUE(QueuedKeys(road).empty());
}

TEST(RoadFault, BrowserKilledDuringPlaybackEndsTheScriptWithAnError) {
    Road road(Say);
    ASSERT_TRUE(road.CreateMasterLogin() && road.WriteCarrierSite()) << road.failure();
    const std::string store = road.ProfileFolder() + "KelSSO.DAT";
    const std::string storeBefore = ReadWholeFile(store);
    ASSERT_FALSE(storeBefore.empty());
    // The carrier's login form is slow to come: the browser is killed while it waits for it.
    corvtest::StubAnswer slow;
    slow.delayMs = 5000;
    slow.body = "<html><head><title>Carrier login</title></head><body>late</body></html>";
    ASSERT_TRUE(road.Stub().SetAnswer("/carrier/login", slow));
    const std::vector<DWORD> hostsBefore = corvtest::ProcessesNamed("wscript.exe");

    RequestRun run;
    ASSERT_TRUE(road.RunRequest(ExportKind::Al3, true, &run)) << road.failure();
    ASSERT_EQ(FormValue(run.pageReport, "playback"), "started") << run.pageReport;
    ASSERT_GE(road.Stub().WaitForCount("/carrier/login", 1, 60000), 1) << "the playback never asked for the form";
    std::vector<DWORD> browsers = road.BrowserProcesses();
    ASSERT_FALSE(browsers.empty());
    for (DWORD id : browsers) {
        HANDLE browser = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        ASSERT_NE(browser, nullptr);
        TerminateProcess(browser, 9);
        WaitForSingleObject(browser, 10000);
        CloseHandle(browser);
    }

    PlaybackRun playback;
    EXPECT_FALSE(road.WaitForPlayback(60000, &playback)) << "no login was sent";
    Say("playback script after the browser was killed: " + playback.scriptReport);
    EXPECT_EQ(playback.scriptReport.compare(0, 6, "error "), 0) << playback.scriptReport;
    EXPECT_EQ(road.Stub().Count("/carrier/session"), 0);
    // The script host has ended.
    std::set<DWORD> left;
    for (DWORD waited = 0; waited <= 10000; waited += 100, Sleep(100)) {
        left.clear();
        for (DWORD id : corvtest::ProcessesNamed("wscript.exe"))
            if (std::find(hostsBefore.begin(), hostsBefore.end(), id) == hostsBefore.end()) left.insert(id);
        if (left.empty()) break;
    }
    EXPECT_TRUE(left.empty()) << "a script host still runs";
    EXPECT_EQ(ReadWholeFile(store), storeBefore) << "the credential store changed";
}

}  // namespace
