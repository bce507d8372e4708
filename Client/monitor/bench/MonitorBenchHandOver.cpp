// The hand-over of a trivial line ("-x") to a running monitor, as a later instance does it: find
// the window, check that its process runs RzLaunch.exe, send the line and get the acknowledgement.
// Median and p95 of 1,000; then the whole run of a later RzLaunch instance, start to exit.
#include <stdio.h>

#include "BenchClock.h"
#include "MonitorBench.h"
#include "MonitorLink.h"

using corvbench::NowMs;

namespace {

const int kHandOvers = 1000;
const int kLaterRuns = 20;

}  // namespace

CORV_MONITOR_FIGURE(HandOver, "hand-over") {
    HANDLE monitor = monitorbench::StartRzLaunch("");
    if (!monitor || !monitorbench::WaitForIdleMonitor(monitor)) {
        printf("the monitor did not start\n");
        return 1;
    }
    std::vector<double> find, send, total;
    for (int i = 0; i < kHandOvers; ++i) {
        const double start = NowMs();
        HWND hWnd = FindMonitorWindow(monitorbench::RzLaunchPathW());
        const double found = NowMs();
        if (!hWnd || SendMonitorCommand(hWnd, "-x", kMonitorAckTimeoutMs) != MonitorReply::Acknowledged) {
            printf("hand-over %d failed\n", i);
            CloseHandle(monitor);
            return 1;
        }
        const double end = NowMs();
        find.push_back(found - start);
        send.push_back(end - found);
        total.push_back(end - start);
    }
    printf("hand-over of \"-x\" (%d): median %.3f ms, p95 %.3f ms (goal <= 5 ms)\n", kHandOvers,
           monitorbench::Percentile(total, 0.5), monitorbench::Percentile(total, 0.95));
    printf("  find + identity check: median %.3f ms, p95 %.3f ms; send to acknowledgement: median %.3f ms, "
           "p95 %.3f ms\n",
           monitorbench::Percentile(find, 0.5), monitorbench::Percentile(find, 0.95),
           monitorbench::Percentile(send, 0.5), monitorbench::Percentile(send, 0.95));

    std::vector<double> later;
    for (int i = 0; i < kLaterRuns; ++i) {
        const double start = NowMs();
        HANDLE process = monitorbench::StartRzLaunch("-x");
        DWORD code = 1;
        if (!process || WaitForSingleObject(process, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code) ||
            code != 0) {
            printf("later instance %d did not end with 0\n", i);
            if (process) CloseHandle(process);
            CloseHandle(monitor);
            return 1;
        }
        later.push_back(NowMs() - start);
        CloseHandle(process);
    }
    printf("whole later-instance run with \"-x\" (%d): median %.1f ms, p95 %.1f ms\n", kLaterRuns,
           monitorbench::Percentile(later, 0.5), monitorbench::Percentile(later, 0.95));
    CloseHandle(monitor);
    return 0;
}
