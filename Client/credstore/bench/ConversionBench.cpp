// Times the older store's conversion and the XML export and import through the credential manager
// object, built from CorvCli.dll's objects (not a test; it runs in the test prefix and puts back
// any store it finds there):
//   DBTOESE    an older store of 1,000 sites (and the master record) converted into a new
//              database: the file checked and moved, every record read through WMX.DLL (beside
//              this program) and inserted in one batch. Goal: 1 s.
//   export     PrivExportSSODBToFile of those 1,000 sites in the master login's session: every
//              field deciphered, the document written through a temporary file. Goal: 0.5 s.
//   import     PrivImportSSODBFromFile of that file, every site written again in one batch.
//              Goal: 2 s.
// The export and import run in the SSO option of the prefix (empty or 'A').
//
//   python3 tools/wine.py run build/Client/credstore/bench/conversion_bench.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchClock.h"
#include "CEFS.h"
#include "OlderStoreFixture.h"
#include "RzUtils.h"

namespace {

const int kSites = 1000;
const int kRuns = 5;

CStringA StoreFolder() {
    CStringA folder;
    RzUtilsGetCorvAppDataDir(&folder);
    return folder;
}

// A file of the profile's store folder, put aside for the run and back afterwards.
class FileAside {
public:
    explicit FileAside(const char* name) : m_path(StoreFolder() + name), m_saved(m_path + ".bench-saved") {
        m_had = MoveFileExA(m_path, m_saved, MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    ~FileAside() {
        DeleteFileA(m_path);
        if (m_had) MoveFileExA(m_saved, m_path, MOVEFILE_REPLACE_EXISTING);
    }
    const CStringA& path() const { return m_path; }

private:
    CStringA m_path;
    CStringA m_saved;
    bool m_had = false;
};

struct Figures {
    double first = 0;  // the process's first run, which loads the library
    double best = 0;
    double mean = 0;
};

void Summarize(const std::vector<double>& times, Figures* figures) {
    figures->first = times.front();
    figures->best = *std::min_element(times.begin(), times.end());
    double total = 0;
    for (double t : times) total += t;
    figures->mean = total / static_cast<double>(times.size());
}

bool RunConversion(const FileAside& database, const FileAside& preconvert, Figures* figures) {
    const std::vector<olderstore::Record> records = olderstore::CredentialRecordsOf(logintest::kLoginA, kSites);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        DeleteFileA(database.path());
        DeleteFileA(preconvert.path());
        if (olderstore::Write(database.path().GetString(), records) != 0) return false;
        CComObject<CEFS>* efs = nullptr;
        if (FAILED(CComObject<CEFS>::CreateInstance(&efs))) return false;
        CComPtr<IEFS> hold(efs);
        const double start = corvbench::NowMs();
        if (efs->DBTOESE() != S_OK) return false;
        times.push_back(corvbench::NowMs() - start);
        CComBSTR value;
        long status = -1;
        efs->PrivLookupRecord(CComBSTR(logintest::SiteKey(kSites - 1).c_str()), &value, &status);
        if (status != 0) return false;
    }
    Summarize(times, figures);
    return true;
}

// Export and import on the converted store, in a session of its master login.
bool RunExportImport(Figures* exported, Figures* imported) {
    CComObject<CEFS>* efs = nullptr;
    if (FAILED(CComObject<CEFS>::CreateInstance(&efs))) return false;
    CComPtr<IEFS> hold(efs);
    long session = 0;
    if (efs->SSOLogin(CComBSTR(logintest::kLoginA.userName), CComBSTR(logintest::kLoginA.password), &session) !=
            S_OK ||
        session == 0)
        return false;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const CComBSTR file((CStringA(temp) + "conversion-bench-export.xml").GetString());
    std::vector<double> exportTimes, importTimes;
    bool done = true;
    for (int run = 0; run < kRuns && done; ++run) {
        double start = corvbench::NowMs();
        done = efs->PrivExportSSODBToFile(file) == S_OK;
        exportTimes.push_back(corvbench::NowMs() - start);
        CComBSTR error;
        start = corvbench::NowMs();
        done = done && efs->PrivImportSSODBFromFile(file, &error) == S_OK;
        importTimes.push_back(corvbench::NowMs() - start);
    }
    DeleteFileW(file);
    efs->SSOLogOut(session);
    if (!done) return false;
    Summarize(exportTimes, exported);
    Summarize(importTimes, imported);
    return true;
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 0;
    {
        FileAside database("KelSSO.DAT");
        FileAside preconvert("KelSSO.PRECONVERT");
        printf("%-10s %8s %12s %12s %12s %10s\n", "operation", "sites", "first", "best", "mean", "goal");
        Figures conversion;
        if (RunConversion(database, preconvert, &conversion))
            printf("%-10s %8d %10.1fms %10.1fms %10.1fms %8dms\n", "DBTOESE", kSites, conversion.first,
                   conversion.best, conversion.mean, 1000);
        else
            result = 1, printf("%-10s %8d failed\n", "DBTOESE", kSites);
        Figures exported, imported;
        if (result == 0 && RunExportImport(&exported, &imported)) {
            printf("%-10s %8d %10.1fms %10.1fms %10.1fms %8dms\n", "export", kSites, exported.first, exported.best,
                   exported.mean, 500);
            printf("%-10s %8d %10.1fms %10.1fms %10.1fms %8dms\n", "import", kSites, imported.first, imported.best,
                   imported.mean, 2000);
        } else if (result == 0) {
            result = 1, printf("%-10s %8d failed\n", "export", kSites);
        }
    }
    CoUninitialize();
    return result;
}
