// The state of one run of a monitor command line: its tokens, the walk's position and what the
// line has collected for the export it queues. A line that runs while another one waits in a
// box has a state of its own; the polling tick uses an empty one.
#pragma once

#include <string>
#include <vector>

struct MonitorLineRun {
    std::vector<std::string> tokens;
    size_t index = 0;
    bool enqueuePending = false;
    std::string exportFile;
    std::string urlParameters;  // "a=1&b=2"

    void ClearExport() {
        enqueuePending = false;
        exportFile.clear();
        urlParameters.clear();
    }
};
