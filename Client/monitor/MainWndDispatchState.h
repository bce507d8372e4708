// What the monitor's window keeps between command lines and ticks: the lines that arrived while
// another one ran, whether an end of the monitor waits for a tick to return, and the named
// exports that wait for their writer.
#pragma once

#include "HeldExports.h"
#include "MonitorLineQueue.h"
#include "MonitorLineRun.h"

struct MainWndDispatchState {
    MonitorLineQueue waitingLines;
    bool lineRunning = false;
    int tickDepth = 0;  // ticks on the stack (their dialogs run nested message loops)
    bool endRequested = false;  // a line ended the monitor inside a tick
    bool ending = false;        // the window is being destroyed: no line is taken any more
    HeldExports heldExports;
    bool retryingHeldExports = false;  // set while a held-export tick runs
};
