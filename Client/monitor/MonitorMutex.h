// The monitor's named mutexes, one set per application-data folder (so per user): the window
// mutex serialises starting instances; the conversion mutex is held while the running monitor
// converts an older credential store, and a starting instance waits for it before it hands over.
#pragma once

#include <windows.h>

#include <atlstr.h>

extern const char kWindowMutexSuffix[];
extern const char kConversionMutexSuffix[];

// The application-data folder + suffix, cut to 259 characters, every "\" turned into "-".
CStringA MonitorMutexName(const CStringA& appDataDir, const char* pszSuffix);

// Creates the named mutex owned, or waits without time limit while another holder has it;
// released and closed by Release() or at the end of the owner's scope.
class CMonitorMutex {
public:
    CMonitorMutex(const CStringA& appDataDir, const char* pszSuffix);
    ~CMonitorMutex() { Release(); }
    CMonitorMutex(const CMonitorMutex&) = delete;
    CMonitorMutex& operator=(const CMonitorMutex&) = delete;

    bool IsHeld() const { return m_hMutex != nullptr; }
    void Release();

private:
    HANDLE m_hMutex = nullptr;
};
