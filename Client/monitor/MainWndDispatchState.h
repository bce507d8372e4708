// What the monitor's window keeps between command lines and ticks: the lines that arrived while
// another one ran, and whether an end of the monitor waits for a tick to return.
#pragma once

#include "MonitorLineQueue.h"
#include "MonitorLineRun.h"

struct MainWndDispatchState {
    MonitorLineQueue waitingLines;
    bool lineRunning = false;
    int tickDepth = 0;  // ticks on the stack (their dialogs run nested message loops)
    bool endRequested = false;  // a line ended the monitor inside a tick
};
