// New GUIDs as text.
#pragma once

#include <windows.h>

// Makes a new GUID and returns its text: 36 upper-case hexadecimal digits and dashes, without
// braces; empty when no GUID could be made. The text lives in one per-process buffer that the
// next call overwrites, so callers copy it at once. The GUID's bytes go to pGuid when given.
const char* RzUtilsNewGuidString(GUID* pGuid = nullptr);
