// The road of one request, played by the built programs: an agency's export handed to RzLaunch by
// its published launch command, the key file, the browser stand-in opened at the service
// stand-in's request page, whose script reads the content through CorvCli's request object, posts
// it back, completes the request, writes the diary and starts a carrier-login playback that
// KelIEBase carries out in the browser. A protected pass runs the same page in a browser that
// believes it is Protected-Mode Internet Explorer, so CorvCli's objects work through CorvUser.
//
// One `Road` owns the whole set-up: the configuration of both hives, the published values, the
// browser stand-in's settings and App Paths entry, a fresh profile folder and an export folder of
// its own; its destructor ends what it started (RzLaunch by "shutdown", browsers by closing their
// windows, CorvUser as it ends itself) and puts every one of them back. Each step narrates one
// line with its figure through the callback. A failing step leaves ok() false with the reason in
// failure(); later steps then do nothing and return false.
//
// Needs the service stand-in (CORV_STUB_STATE, or the CORV_STUB_* variables) and the programs of
// the build: link with corv_use_road(TARGET), run a ctest with corv_use_road_test(TEST).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ServiceStubClient.h"
#include "StubRecords.h"

namespace road {

enum class ExportKind { Al3, Xml };

// What one export did on its way, as the fixture saw it. Times in milliseconds.
struct RequestRun {
    ExportKind kind = ExportKind::Al3;
    std::string exportPath;
    std::string exportContent;   // the export's payload (what the page must post back)
    long launchExit = -1;        // exit code of the launch command's instance (0: handed over)
    std::string key;             // the key of the page's URL, without "CVL_" and ".nr.xml"; empty: no page
    std::string posted;          // what the page posted to "/request/content"
    int postStatus = 0;          // the stand-in's answer to that post
    std::string pageReport;      // the page script's report: "key=..&content=STATUS&diary=..&complete=..[&error=..]"
    DWORD handOverMs = 0;        // launch command started -> its instance ended
    DWORD pageMs = 0;            // launch command started -> the request page asked for (stand-in's clock)
    DWORD contentMs = 0;         // launch command started -> the content held by the stand-in
};

// What one carrier-login playback did.
struct PlaybackRun {
    std::string status;          // PlaybackByUser's status as the page reported it ("" when started)
    std::string scriptReport;    // the playback script's report ("done" or "error ...")
    std::string user, password, pin;  // of the login form's recorded POST
    DWORD loginMs = 0;           // the page's PlaybackByUser call -> the login POST recorded
};

// One pass of steps 3 to 6.
struct PassResult {
    bool protectedMode = false;
    std::string browserProtected;  // what the request pages' browsers journaled ("yes", "no", or "")
    RequestRun xml, al3;
    std::string diaryRecord;       // the diary import recorder's record (command line, inheritance, diary bytes)
    PlaybackRun playback;
    std::vector<std::string> leftInExportDir;  // key files and exports still there after the pass
    // The programs (file names) whose log lines of the pass show the request's content read and
    // the playback started: the browser's own process, or CorvUser for a protected page.
    std::set<std::string> contentReaders, playbackStarters;
};

class Road {
public:
    using Narration = std::function<void(const std::string& line)>;

    // The road's own data.
    static const char kMasterUser[];
    static const char kMasterPassword[];
    static const char kCarrier[];          // the site key and the carrier code of the playback
    static const char kCarrierUser[];
    static const char kCarrierPassword[];
    static const char kCarrierPin[];

    // Step 1: a product-'A' configuration with diary logging on and SSO option 'A', a fresh profile,
    // RzLaunch started by its published launch command.
    explicit Road(Narration narrate = Narration());
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // Step 2: the master login created through the database dialog (RzLaunch's "configure", the
    // dialog driven by tools/uidriver), then the carrier site written by a script.
    bool CreateMasterLogin();
    bool WriteCarrierSite();

    // Steps 3 to 6 (step 7 when protectedMode): an XML and an AL3 export along the road, the
    // diary, the playback. The browsers of the pass are closed at its end.
    bool PlayPass(bool protectedMode, PassResult* result);

    // Step 8: "shutdown" through the launch command; the monitor's exit code (-1: it did not end).
    bool Shutdown(long* monitorExit);

    // ---- the pieces the steps are made of ----

    // A new export of the kind in the export directory ("DOV<n>.al3" / "DOV<n>.xml"); its path.
    std::string WriteExport(ExportKind kind, std::string* content = nullptr);
    // Runs the published launch command with the arguments and waits for that instance; its exit
    // code (-1: did not end in time). The start is marked at the stand-in ("/road/launch").
    long RunLaunchCommand(const std::string& arguments, DWORD timeoutMs = 30000);
    // Runs the launch command with the arguments while no monitor runs, so that this instance
    // becomes the monitor (after the one before was killed, say); true once its window is there.
    // MonitorProcess() is then this one.
    bool LaunchMonitor(const std::string& arguments = std::string());
    // One export along steps 3 and 4: written, handed over, its page loaded and reported. With a
    // playback the page starts the carrier login (the launch command adds "-wp carrier=...").
    bool RunRequest(ExportKind kind, bool playback, RequestRun* run);
    // Waits for the page report of the key (or the next report when key is empty).
    bool WaitForPageReport(const std::string& key, DWORD timeoutMs, std::string* report);
    // Opens the browser stand-in at the request page of a key file (its name, or its key), as the
    // request queue does (by App Paths, the URL as its argument): a second page load.
    bool OpenRequestPage(const std::string& key);
    // Waits for the playback's login POST after the page started it.
    bool WaitForPlayback(DWORD timeoutMs, PlaybackRun* run);

    // Files of the export directory matching the mask ("*.nr.xml", "DOV*").
    std::vector<std::string> ExportDirFiles(const char* mask) const;
    // Lines of CorvCli.log and RzLaunch.log (the profile folder) that hold any of the texts.
    std::vector<std::string> LogLinesHolding(const std::vector<std::string>& texts) const;
    // The browser stand-ins that the journal names and that still run; ends them by closing
    // their windows (terminated when they do not end).
    std::vector<DWORD> BrowserProcesses() const;
    void EndBrowsers();
    // Lines of the browser stand-in's journal.
    std::vector<std::string> JournalLines() const;

    DWORD MonitorProcessId() const { return monitorPid_; }
    HANDLE MonitorProcess() const { return monitor_; }
    const std::string& ExportDir() const { return exportDir_; }      // ends in "\"
    const std::string& ProfileFolder() const { return profile_; }   // "...\DOV Services\Corvanelink\"
    const std::string& ServerUrl() const { return server_; }        // the configured server, https
    const std::string& LaunchCommand() const { return launchCommand_; }
    const corvtest::ServiceStubClient& Stub() const { return stub_; }
    // Sets the browser stand-in's "Protected" setting for browsers started from now on.
    void SetBrowserProtected(bool protectedMode);
    // Says one line through the narration.
    void Narrate(const std::string& line) const;

private:
    struct Saved;
    bool Fail(const std::string& reason);
    bool StartMonitor();
    bool ServePages();
    bool WaitForMonitorWindow(DWORD ms);
    void EndCorvUser();
    // The programs whose lines after the given sizes of CorvCli.log and RzLaunch.log hold the text.
    std::set<std::string> ProgramsLogging(const std::string& text, const std::vector<size_t>& since) const;
    std::vector<size_t> LogSizes() const;
    void RestoreProfile();
    static bool RemoveFolderOnceFree(const std::string& folder);

    Narration narrate_;
    std::string failure_;
    corvtest::ServiceStubClient stub_;
    std::unique_ptr<Saved> saved_;
    std::string work_, exportDir_, profile_, profileAside_, journal_, diaryRecord_;
    std::string server_, launchCommand_;
    HANDLE monitor_ = nullptr;
    DWORD monitorPid_ = 0;
    int exportCount_ = 0;
    bool profileTaken_ = false;  // the profile folder is the road's own until it is put back
    bool profileMoved_ = false;
};

}  // namespace road
