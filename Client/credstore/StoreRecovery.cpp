// The recovery of a store that a crash left half made, at the store's opening. A process killed
// while the engine wrote a new database (a first creation, or a conversion) leaves a file that
// never opens; one killed after the conversion's move leaves no database, or an empty one, beside
// the older file "KelSSO.PRECONVERT", which still holds every record.
#include <exception>

#include "CWmxLibrary.h"
#include "CredentialRecords.h"
#include "LoginRecordKeys.h"
#include "PathUtils.h"
#include "RzUtils.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;

}  // namespace

bool CredentialRecords::RecoverStore(CWmxLibrary& library, const CStringA& conversionPath) {
    if (!m_store) return false;
    try {
        auto guard = m_store->Guard();
        PointAtTick();
        // Under the lock throughout, so that no other process reads or mends the store meanwhile.
        const bool tookLock = m_store->Lock();
        struct Release {
            CMSESE* store;
            bool took;
            ~Release() {
                if (took) store->Unlock();
            }
        } release{m_store, tookLock};

        // What the file holds now, read again under the lock.
        const CStringA database = m_store->DatabasePath();
        m_store->ClearCache();
        if (m_store->Refresh(false) == 2) return false;  // an older store: the conversion's work
        bool changed = false;
        if (m_store->LastRefreshFailed()) {
            // A file that may open later (held by another program, an index being repaired) stays.
            if (!m_store->LastRefreshFoundDamagedFile()) return false;
            const CStringA aside = SetFileAside(database, "damaged");
            if (aside.IsEmpty()) {
                RzUtilsLogError(GetLastError(), kLogFailure, "CEFS::OpenSSODB: cannot set %s aside", database.GetString());
                return false;
            }
            RzUtilsLog(kLogFailure, "CEFS::OpenSSODB: the database engine cannot open %s (%ld); it is kept as %s",
                       database.GetString(), static_cast<long>(m_store->LastResult()), aside.GetString());
            changed = true;
        } else if (FileExists(database) && LookupValue(kMasterRecordKey, nullptr) != LookupResult::Missing) {
            // A store with its master login, or one that cannot be read just now, is not touched.
            return false;
        }

        // No database, or one without its master record: a conversion that did not finish, when
        // the older file lies beside it; otherwise the store is made as for a first start.
        const CStringA preconvert = PreconvertPath(conversionPath);
        if (!FileExists(preconvert)) return changed;
        RzUtilsLog(kLogFailure, "CEFS::OpenSSODB: finishing the conversion from %s", preconvert.GetString());
        if (!library.Load()) {
            RzUtilsLog(kLogFailure, "CEFS::%s WMX.DLL not loaded: %d", "OpenSSODB", 1);
            return changed;
        }
        bool created = false;
        return CopyOlderStore(library, preconvert, nullptr, &created) == OlderStoreCopy::Copied || created || changed;
    } catch (const std::exception&) {
        return false;
    }
}
