// The values the monitor publishes for the agency-management system under HKEY_CURRENT_USER
// "Software\DOV\RzClient": how to start the monitor and where to write exports.
#pragma once

#include <windows.h>

extern const char kPublishedParentKey[];  // "Software\DOV"
extern const char kPublishedSubkey[];     // "RzClient"
extern const char kPublishedKey[];        // "Software\DOV\RzClient"

// Opens or creates the key for writing; null when it cannot.
HKEY OpenPublishedKey();
// "ZEPLaunchCMD": the configured launch command, expanded; written when missing, unreadable or
// different.
void PublishLaunchCommand(HKEY hKey);
// "UserAppDir": the export directory (expanded, then expanded once more); written when missing,
// unreadable or different from the export directory.
void PublishUserAppDir(HKEY hKey);
