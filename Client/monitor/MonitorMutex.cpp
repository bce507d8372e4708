#include "MonitorMutex.h"

#include "PathUtils.h"

// Fixed names of this program's own; they differ from each other and from the database mutex's.
const char kWindowMutexSuffix[] = "RzLMtxWnd5E0B93C4";
const char kConversionMutexSuffix[] = "RzLMtxConvert81D6F27A";

namespace {
const int kMaxMutexName = 259;
}

CStringA MonitorMutexName(const CStringA& appDataDir, const char* pszSuffix) {
    CStringA name = appDataDir + pszSuffix;
    if (name.GetLength() > kMaxMutexName) name.Truncate(kMaxMutexName);
    ReplaceBackslashWithDash(name);
    return name;
}

CMonitorMutex::CMonitorMutex(const CStringA& appDataDir, const char* pszSuffix) {
    m_hMutex = CreateMutexA(nullptr, TRUE, MonitorMutexName(appDataDir, pszSuffix));
    if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        // An abandoned mutex is owned all the same.
        DWORD rc = WaitForSingleObject(m_hMutex, INFINITE);
        if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED) {
            CloseHandle(m_hMutex);
            m_hMutex = nullptr;
        }
    }
}

void CMonitorMutex::Release() {
    if (!m_hMutex) return;
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
}
