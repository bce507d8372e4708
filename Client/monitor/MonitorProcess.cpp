/*
 * A function-local static gives one process-wide state, created on first use.
 */
#include "MonitorProcess.h"

MonitorProcess& TheMonitor() {
    static MonitorProcess process;
    return process;
}
