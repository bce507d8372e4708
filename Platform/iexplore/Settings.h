// The stand-in's settings, HKCU\Software\CorvTest\IEStandIn, read when a browser starts:
//   ProxyPort   (REG_DWORD)  the HTTP port of the loopback proxy that other hosts go through
//   JournalPath (REG_SZ)     the journal file (none: no journal)
//   Mode        (REG_SZ)     "single" (default): frame, tab and browser in one process;
//                            "childtab": the tab and its browser run in a child process
//   Protected   (REG_SZ)     what the ieframe.dll stand-in answers this process ("yes", "no" or an
//                            HRESULT such as 0x80004005): copied into CORV_IEFRAME_PROTECTED at
//                            start unless that variable is already set
#pragma once

#include <windows.h>

#include <string>

extern const wchar_t kSettingsKey[];
// The PDF printer's capture folder, where its installation records it (HKLM): key and value.
extern const wchar_t kCaptureKey[];
extern const wchar_t kCaptureValue[];

struct Settings {
    DWORD proxyPort = 0;
    std::wstring journalPath;
    std::wstring mode = L"single";
    std::wstring protectedMode;  // empty: not set

    static Settings Read();
};

std::wstring ReadRegString(HKEY root, const wchar_t* key, const wchar_t* name, bool* found = nullptr);
bool WriteRegString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value);
