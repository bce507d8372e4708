// Whether a name from outside the client (a server's configuration file, a setting) names a file
// directly inside one folder: a bare file name that cannot climb out of the folder, name another
// drive, a stream or a device, or carry control characters.
#pragma once

#include "CorvCliApi.h"

// True for a non-empty name without "\", "/", ":", "..", a character that no file name may hold
// (control characters, < > " | ? *), a trailing dot or blank, or a device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, CONIN$, CONOUT$, also with an extension). With pszExtension (".exe"), the name
// must also end with it (any case) and have something before it.
CORVCLI_API bool IsBareFileName(const char* pszName, const char* pszExtension = nullptr);
