/*
 * Builds the log file's path from the configured log's folder or the application-data folder.
 */
#include "MonitorLogPath.h"

#include "PathUtils.h"

const char kMonitorLogName[] = "RzLaunch.log";

CStringA MonitorLogPath(const char* pszConfiguredLog, const char* pszAppDataDir) {
    CStringA folder;
    // Null, empty or folderless settings fall back to the application-data folder.
    if (!pszConfiguredLog || !*pszConfiguredLog || !RzUtilsGetFolderOfPath(pszConfiguredLog, false, &folder))
        folder = pszAppDataDir;
    return folder + kMonitorLogName;
}
