// The stand-in's settings, HKCU\Software\CorvTest\IEStandIn, read when a browser starts:
//   ProxyPort   (REG_DWORD)  the HTTP port of the loopback proxy that other hosts go through
//   JournalPath (REG_SZ)     the journal file (none: no journal)
//   Mode        (REG_SZ)     "single" (default): frame, tab and browser in one process;
//                            "childtab": the tab and its browser run in a child process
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

    static Settings Read();
};

std::wstring ReadRegString(HKEY root, const wchar_t* key, const wchar_t* name, bool* found = nullptr);
bool WriteRegString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value);
