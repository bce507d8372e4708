// The machine facts of the diagnostic report, each as the 8-bit text the report shows.
#pragma once

#include <windows.h>

#include <atlstr.h>

// The computer's NetBIOS name, else "Unknown".
CStringA GetComputerNameText();
// The calling thread's user name, else "Unknown".
CStringA GetUserNameText();
CStringA GetSystemDirectoryText();
CStringA GetWindowsDirectoryText();
// The temporary folder, whole even when it is longer than MAX_PATH (read again into a buffer of
// 65,536 characters then); empty when it cannot be had. The reader is GetTempPathA's form.
typedef DWORD(WINAPI* TempPathReader)(DWORD nBufferLength, LPSTR lpBuffer);
CStringA GetTempPathText(TempPathReader read = GetTempPathA);
CStringA GetProcessorCountText(const SYSTEM_INFO& info);
CStringA FormatLong(long value);
// "available/total" in whole megabytes (byte counts shifted right by 20), unsigned.
CStringA MemoryText(DWORDLONG ullAvailable, DWORDLONG ullTotal);
