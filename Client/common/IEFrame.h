// Internet Explorer's protected-mode functions, looked up in ieframe.dll at each call: the one
// already loaded in the process, else the system folder's, loaded for the call and released after
// it. A missing library or entry point gives E_NOTIMPL (Wine's ieframe.dll has none of them).
#pragma once

#include <windows.h>

// iepmapi.h's launch record (MinGW ships no iepmapi.h): 12 bytes on both arches.
struct IELAUNCHURLINFO {
    DWORD cbSize;
    DWORD dwCreationFlags;
    DWORD dwLaunchOptionFlags;
};
static_assert(sizeof(IELAUNCHURLINFO) == 12, "IELAUNCHURLINFO");

// Opens the URL in Internet Explorer at the integrity level the URL's zone calls for; on success
// the caller owns the process and thread handles in *pProcInfo.
HRESULT CallIELaunchURL(LPCWSTR pwszURL, PROCESS_INFORMATION* pProcInfo, IELAUNCHURLINFO* pInfo);

// Whether the calling process is an Internet Explorer process in Protected Mode (*pbResult).
HRESULT CallIEIsProtectedModeProcess(BOOL* pbResult);

// S_OK when the URL would open in Internet Explorer's Protected Mode.
HRESULT CallIEIsProtectedModeURL(LPCWSTR pwszURL);
