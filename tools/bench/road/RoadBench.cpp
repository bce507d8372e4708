// Times the road of one request with the built programs (not a test). Each run writes an AL3
// export, runs the published launch command with it and "-wp carrier=...", and waits until the
// request page's script has posted the content to the service stand-in and the carrier-login
// playback it started has posted the login form. It prints every run, then the medians of 10 runs:
//   content   the launch command's start -> the service stand-in holding the content, split into
//             launch -> request page asked for (hand-over, key file, browser start, page load) and
//             page asked for -> content held (the page's script: RequestContent, the post)
//   login     PlaybackByUser -> the recorded login POST, split into PlaybackByUser -> playback
//             script fetched (script host, bootstrap), script fetched -> login form asked for
//             (credentials, the browser taken over) and login form asked for -> login POST
// with each part's share of the sum of the parts' medians. The times are the service stand-in's
// arrival times of the page's and scripts' requests (one clock); the launch command's own
// instance (start -> exit 0) is shown beside them. With "protected" the request pages' browser
// believes it is Protected-Mode Internet Explorer, so the page's objects work through CorvUser.
//
//   python3 tools/wine.py run build64/tools/bench/road/road_bench.exe [protected]
// with the service stand-in running and CORV_STUB_STATE set (as tools/demo.py runs it).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Road.h"
#include "StubRecords.h"

namespace {

const int kRuns = 10;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The stand-in's arrival time (ms) of the first request of the path (and method, unless empty)
// from the given time on; 0 when there is none.
double Arrival(const std::vector<road::StubRecord>& records, const char* path, const char* method, double after = 0) {
    for (const road::StubRecord& r : records)
        if (r.path == path && (!*method || r.method == method) && r.time * 1000 >= after) return r.time * 1000;
    return 0;
}

struct Part {
    const char* name;
    std::vector<double> times;
};

void PrintParts(const char* title, const std::vector<double>& totals, const std::vector<Part>& parts, const char* goal) {
    double sum = 0;
    for (const Part& part : parts) sum += Median(part.times);
    std::printf("%s: median %.0f ms of %d runs (goal %s)\n", title, Median(totals), static_cast<int>(totals.size()), goal);
    for (const Part& part : parts)
        std::printf("  %-62s median %6.0f ms  share %3.0f%%\n", part.name, Median(part.times),
                    sum > 0 ? 100 * Median(part.times) / sum : 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool protectedMode = argc > 1 && std::strcmp(argv[1], "protected") == 0;
    std::printf("road_bench: %d runs, %s browser\n", kRuns, protectedMode ? "a protected" : "a normal");
    std::fflush(stdout);
    road::Road road([](const std::string& line) {
        std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!road.CreateMasterLogin() || !road.WriteCarrierSite()) {
        std::printf("road_bench: the road could not be set up: %s\n", road.failure().c_str());
        return 1;
    }
    road.SetBrowserProtected(protectedMode);

    std::vector<double> contentTotals, loginTotals, instances;
    std::vector<Part> content = {{"launch -> request page asked for (hand-over, queue, browser)", {}},
                                 {"page asked for -> content held (page script, post)", {}}};
    std::vector<Part> login = {{"PlaybackByUser -> playback script fetched (script host)", {}},
                               {"script fetched -> login form asked for (store, browser)", {}},
                               {"login form asked for -> login POST (fill, submit)", {}}};
    for (int run = 0; run < kRuns; ++run) {
        road.EndBrowsers();
        road.Stub().Clear();
        road::RequestRun request;
        road::PlaybackRun playback;
        if (!road.RunRequest(road::ExportKind::Al3, true, &request) || !road.WaitForPlayback(60000, &playback)) {
            std::printf("run %d: the road did not reach the login POST (launch %ld, page [%s], playback [%s])\n", run,
                        request.launchExit, request.pageReport.c_str(), playback.scriptReport.c_str());
            return 1;
        }
        std::vector<road::StubRecord> records;
        road::ReadStubRecords(road.Stub(), "", &records);
        const double launched = Arrival(records, "/road/launch", "");
        const double paged = Arrival(records, "/", "GET", launched);
        const double held = Arrival(records, "/request/content", "POST", paged);
        const double called = Arrival(records, "/road/playback", "POST", paged);
        const double fetched = Arrival(records, "/cpscript.asp", "GET", called);
        const double form = Arrival(records, "/carrier/login", "GET", fetched);
        const double posted = Arrival(records, "/carrier/session", "POST", form);
        if (!launched || !paged || !held || !called || !fetched || !form || !posted) {
            std::printf("run %d: a request of the road is missing from the stand-in's records\n", run);
            return 1;
        }
        contentTotals.push_back(held - launched);
        instances.push_back(request.handOverMs);
        content[0].times.push_back(paged - launched);
        content[1].times.push_back(held - paged);
        loginTotals.push_back(posted - called);
        login[0].times.push_back(fetched - called);
        login[1].times.push_back(form - fetched);
        login[2].times.push_back(posted - form);
        std::printf("run %d: content held %.0f ms after the launch command (its instance ended after %lu ms); "
                    "login POST %.0f ms after PlaybackByUser\n",
                    run, contentTotals.back(), request.handOverMs, loginTotals.back());
        std::fflush(stdout);
    }
    road.EndBrowsers();
    PrintParts("launch command -> content held by the service stand-in", contentTotals, content, "<= 1500 ms");
    std::printf("  (the launch command's own instance, start -> exit 0: median %.0f ms)\n", Median(instances));
    PrintParts("PlaybackByUser -> login POST recorded", loginTotals, login, "<= 3000 ms");
    long monitorExit = -1;
    road.Shutdown(&monitorExit);
    return 0;
}
