// The credential manager's conversion of a store of the older file format into the database.
#include "CEFS.h"

#include "CatchAtBoundary.h"
#include "CWmxLibrary.h"
#include "ProcessState.h"
#include "RzUtils.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;

}  // namespace

// Falls back to the store's default path when no database path is set yet, then hands that path to
// the store. DBTOESE and RecoverStore call this right before they read ConversionPath. Without a
// store it does nothing.
void CEFS::PrepareConversionPath() {
    CMSESE* store = m_records.Store();
    if (!store) return;
    if (m_databasePath.IsEmpty()) m_databasePath = store->DefaultDatabasePath();
    store->SetConversionPath(m_databasePath);
}

STDMETHODIMP CEFS::DBTOESE() {
    return CatchAtComBoundary("CEFS::DBTOESE", [&]() -> HRESULT {
        // Option 'D' reports success without converting. Any option other than 0 or 'A' is
        // refused.
        if (m_ssoOption == 'D') return S_OK;
        if (m_ssoOption != 0 && m_ssoOption != 'A') return E_ACCESSDENIED;
        CWmxLibrary& library = ProcessWmxLibrary();
        // The conversion needs the loaded library, so a failed load is logged and denied before
        // any path is prepared.
        if (!library.Load()) {
            RzUtilsLog(kLogFailure, "CEFS::%s WMX.DLL not loaded: %d", "DBTOESE", 1);
            return E_ACCESSDENIED;
        }
        PrepareConversionPath();
        CMSESE* store = m_records.Store();
        if (!store) return E_ACCESSDENIED;
        return m_records.ConvertOlderStore(library, store->ConversionPath(), &m_olderStoreHandle);
    });
}

void CEFS::ConvertOlderStore() {
    int result = m_records.RefreshStore(false);
    // Only a first refresh that gives 2 leads to DBTOESE and a second refresh with true. DBTOESE's
    // own result is not checked; only the second refresh's result is.
    if (result == 2) {
        DBTOESE();
        result = m_records.RefreshStore(true);
    }
    CMSESE* store = m_records.Store();
    if (result != 0 && store)
        RzUtilsLog(kLogFailure, "CEFS::ConvertToESE failed, ESE error = %ld ", static_cast<long>(store->LastResult()));
    // The store is closed under its guard whatever the refresh gave.
    if (store) {
        auto guard = store->Guard();
        store->Close();
    }
}

// Gives false without a store. Otherwise it prepares the conversion path and recovers from it.
bool CEFS::RecoverStore() {
    CMSESE* store = m_records.Store();
    if (!store) return false;
    PrepareConversionPath();
    return m_records.RecoverStore(ProcessWmxLibrary(), store->ConversionPath());
}

STDMETHODIMP CEFS::ConvertToESE() {
    return CatchAtComBoundary("CEFS::ConvertToESE", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        // An object in agent mode has no store of its own in this process: the agent's is converted.
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->ConvertToESE(); });
        // ConvertOlderStore returns nothing, so a failed conversion only shows in the log and the
        // caller still gets S_OK.
        ConvertOlderStore();
        return S_OK;
    });
}
