// Whether a browser stand-in loads the page it is opened at (see BrowserRecorder.cpp).
#pragma once

#include <windows.h>

// GETs the URL; true with the answer's status (0 when none came), false for a recorder that does
// not load pages.
bool LoadPage(const wchar_t* url, int* status);
