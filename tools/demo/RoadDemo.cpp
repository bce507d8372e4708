// The road of one request, played by the built programs and told one line a step with its figure:
// a product-'A' configuration and RzLaunch started by its published launch command (1), the
// master login through the database dialog and a carrier site (2), an XML and an AL3 export
// handed over, read by the request page inside the browser stand-in, posted to the service and
// completed (3, 4), the diary (5), the carrier-login playback (6), the same in a browser that
// believes it is Protected-Mode Internet Explorer (7), and "shutdown" (8). After each pass a line
// says whether every hand-over held; the program ends with 0 only when all of them did.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Road.h"
#include "StubRecords.h"

namespace {

using road::PassResult;
using road::Road;

void Say(const std::string& line) {
    std::printf("[road] %s\n", line.c_str());
    std::fflush(stdout);
}

// What did not hold in a pass; empty when every hand-over did.
std::vector<std::string> Faults(const Road& road, const PassResult& pass) {
    std::vector<std::string> faults;
    auto expect = [&faults](bool held, const std::string& what) {
        if (!held) faults.push_back(what);
    };
    for (const road::RequestRun* run : {&pass.xml, &pass.al3}) {
        const std::string name = run == &pass.xml ? "XML export" : "AL3 export";
        expect(run->launchExit == 0, name + ": the launch command's instance did not hand over with 0");
        expect(!run->key.empty(), name + ": no request page with its key");
        expect(road::FormValue(run->pageReport, "content") == "201" &&
                   road::FormValue(run->pageReport, "complete") == "ok" && road::FormValue(run->pageReport, "error").empty(),
               name + ": the page did not post and complete it [" + run->pageReport + "]");
        expect(!run->posted.empty(), name + ": the service holds no content");
    }
    // The AL3 export is posted as it was written (an XML export as its parsed document).
    expect(pass.al3.posted.find(pass.al3.exportContent) != std::string::npos, "the service's AL3 content differs");
    expect(pass.leftInExportDir.empty(), "key files or exports left in the export directory");
    const size_t diary = pass.diaryRecord.find("diary: ");
    expect(diary != std::string::npos && pass.diaryRecord.compare(diary, 13, "diary: <none>") != 0,
           "the diary import program got no diary file");
    expect(pass.playback.status == "started" && pass.playback.scriptReport == "done",
           "the playback did not run [" + pass.playback.status + "] [" + pass.playback.scriptReport + "]");
    expect(pass.playback.user == Road::kCarrierUser && pass.playback.password == Road::kCarrierPassword &&
               pass.playback.pin == Road::kCarrierPin,
           "the login POST does not hold the site's user name, password and PIN");
    expect(pass.browserProtected == (pass.protectedMode ? "yes" : "no"),
           "the browser answered protected=" + pass.browserProtected);
    expect(road.LogLinesHolding({Road::kMasterPassword, Road::kCarrierPassword, Road::kCarrierPin}).empty(),
           "a log line holds a password or the PIN");
    return faults;
}

bool Pass(Road& road, bool protectedMode) {
    PassResult pass;
    const bool played = road.PlayPass(protectedMode, &pass);
    std::vector<std::string> faults = Faults(road, pass);
    if (!played) faults.insert(faults.begin(), road.failure());
    const std::string steps = protectedMode ? "step 7 (steps 3-6 protected)" : "steps 3-6";
    if (faults.empty()) {
        std::string where;
        for (const std::string& program : pass.contentReaders) where += (where.empty() ? "" : ", ") + program;
        Say(steps + ": every hand-over held; the content was read in " + where);
        return true;
    }
    for (const std::string& fault : faults) Say(steps + ": NOT held: " + fault);
    return false;
}

}  // namespace

int main() {
    bool held = false;
    {
        Road road(Say);
        held = road.ok() && road.CreateMasterLogin() && road.WriteCarrierSite();
        held = held && Pass(road, false);
        held = held && Pass(road, true);
        long monitorExit = -1;
        held = held && road.Shutdown(&monitorExit) && monitorExit == 0;
        if (!road.ok()) Say("stopped: " + road.failure());
    }
    Say(held ? "every step held; the configuration, the profile and the stand-ins are put back"
             : "the road did NOT hold; the configuration, the profile and the stand-ins are put back");
    return held ? 0 : 1;
}
