// Where RzLaunch logs: "RzLaunch.log" in the folder of the configured client log, or in the
// application-data folder when no log is configured or its path has no folder beyond a drive root.
#pragma once

#include <atlstr.h>

extern const char kMonitorLogName[];  // "RzLaunch.log"

// pszConfiguredLog: the "LogFile" setting (expanded); pszAppDataDir ends in "\".
CStringA MonitorLogPath(const char* pszConfiguredLog, const char* pszAppDataDir);
