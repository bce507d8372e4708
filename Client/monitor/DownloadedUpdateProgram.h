// The update program that the automatic update downloaded into the installation folder: removed
// by the monitor's update tick and by "updatecleanup" once it has run.
#pragma once

#include <windows.h>

// Deletes the installation folder's file that "LocalName" of //AutoUpdate/UpdateProgram in the
// update server's client configuration names. Nothing happens when the configuration cannot be
// read, the installation folder is unknown or the name is not a bare file name. A file that
// cannot be deleted (the program may still run) is tried again every 10 ms, 50 times in all,
// then left for the next time.
void DeleteDownloadedUpdateProgram();

// DeleteFileA, tried up to `attempts` times, intervalMs apart. True when the file is gone.
bool DeleteFileRetrying(const char* pszPath, int attempts, DWORD intervalMs);
