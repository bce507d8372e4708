// Times a request's diary through the Request object that the prefix registers (not a test; it
// points the configuration at its own folder, product 'H' and the diary switched on for the run,
// and puts everything back): 1,000 remark records in 11 transactions, each LogRequestOpen of a
// queued key, its records and LogRequestClose, which writes a new diary file into the upload
// folder. Prints the median and the worst of 10 such runs, and the parts of a transaction.
//
//   python3 tools/wine.py run build/Client/services/bench/diary_bench.exe
#include <windows.h>
#include <objbase.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <atlbase.h>
#include <atlstr.h>

#include "BenchClock.h"
#include "CorvCli.h"
#include "SavedValue.h"

namespace {

using corvbench::NowMs;
using corvbench::SavedValue;

// Values under this key in HKEY_CURRENT_USER (ExportDir, Server, DOVProduct, DiaryOn) are replaced
// only while the SavedValue objects below live, and are put back when their block ends.
const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";
const char kIEAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
// The diary files that LogRequestClose writes land here; each run deletes its CVD* files so the
// next run starts from an empty folder.
const char kUploadFolder[] = "C:\\VORAX\\UPLOAD";
const int kRuns = 10;
const int kRecords = 1000;
// The 1,000 records are split over the 11 transactions: the first ten take 1000/11+1 = 91 each
// (910 records), and the last takes the remaining 90.
const int kTransactions = 11;

// Cuts the module path at its last backslash, so the folder comes back without a trailing
// separator.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\'));
}

// Deletes only the files that match the pattern directly in the folder; subfolders are skipped,
// and a pattern with no match returns at once.
void Clear(const std::string& folder, const char* pattern) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + data.cFileName).c_str());
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

// CryptUnprotectData of the key file's bytes alone: the share of DPAPI in an open.
double UnprotectMs(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string blob(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &blob[0], static_cast<DWORD>(blob.size()), &read, nullptr);
    CloseHandle(file);
    DATA_BLOB in = {read, reinterpret_cast<BYTE*>(&blob[0])}, out = {};
    const double start = NowMs();
    CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    const double elapsed = NowMs() - start;
    if (out.pbData) {
        // The decrypted key is zeroed before its buffer goes back to LocalFree.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
    }
    return elapsed;
}

// Takes a copy, so sorting leaves the caller's vector in its order. With an even count the two
// middle values are averaged (10 values: indices 5 and 4); with an odd count the same index is
// used twice; an empty vector gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : (values[values.size() / 2] + values[(values.size() - 1) / 2]) / 2;
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const std::string folder = ProgramFolder() + "\\bench-diary";
    CreateDirectoryA(folder.c_str(), nullptr);
    // Removes files left by an earlier run.
    Clear(folder, "*");
    // Records whether this run created the folders, so that only folders it made are removed at
    // the end and existing ones stay.
    const bool madeVorax = CreateDirectoryA("C:\\VORAX", nullptr) != FALSE;
    const bool madeUpload = CreateDirectoryA(kUploadFolder, nullptr) != FALSE;
    int status = 0;
    {
        // ExportDir ends in a backslash. These values are restored when the enclosing block ends,
        // before the folder is emptied.
        SavedValue exportDir(HKEY_CURRENT_USER, kConfigKey, "ExportDir", folder + "\\");
        SavedValue server(HKEY_CURRENT_USER, kConfigKey, "Server", "https://localhost:9");
        SavedValue product(HKEY_CURRENT_USER, kConfigKey, "DOVProduct", "H");
        SavedValue diaryOn(HKEY_CURRENT_USER, kConfigKey, "DiaryOn", DWORD(1));
        SavedValue browser(HKEY_LOCAL_MACHINE, kIEAppPath, nullptr, std::string(CORV_RECORDER_DIR_WINDOWS) + "\\IERecorder.exe");
        CComPtr<IRequest> request;
        if (FAILED(request.CoCreateInstance(CLSID_Request, nullptr, CLSCTX_INPROC_SERVER))) {
            std::printf("diary_bench: the Request class is not registered\n");
            return 1;
        }
        CComBSTR key;
        request->EnqueueTextRequest(CComBSTR(L"1MHG176IIG BENCH 2TRG130 POLICY 5BIS172 INSURED 3MTG130 TRAILER"),
                                    CComVariant(), &key);
        // The base is the key without its last 7 characters. A key shorter than 7 gives an empty
        // base.
        const CComBSTR base(key.Length() >= 7 ? key.Length() - 7 : 0, key.m_str);
        const CComBSTR type(L"NOTE"), comment(L"Policy reviewed with the insured; premium and coverage confirmed.");
        std::vector<double> totals, opens, writes, closes, unprotects;
        // No further runs start once any call has failed.
        for (int run = 0; run < kRuns && status == 0; ++run) {
            const double start = NowMs();
            int written = 0;
            for (int t = 0; t < kTransactions; ++t) {
                BOOL opened = FALSE;
                double at = NowMs();
                // A failed open, or one that reports FALSE, marks the run failed, but its time is
                // still recorded.
                if (FAILED(request->LogRequestOpen(base, &opened)) || !opened) status = 1;
                opens.push_back(NowMs() - at);
                const int records = t < kTransactions - 1 ? kRecords / kTransactions + 1 : kRecords - written;
                at = NowMs();
                for (int r = 0; r < records; ++r)
                    if (FAILED(request->LogRequestWriteTranComment(type, comment))) status = 1;
                // Stores the average time per record for this transaction, not the batch total.
                writes.push_back((NowMs() - at) / records);
                written += records;
                at = NowMs();
                if (request->LogRequestClose() != S_OK) status = 1;
                closes.push_back(NowMs() - at);
            }
            totals.push_back(NowMs() - start);
            // The key file is named after the base (converted to the ANSI code page) plus
            // ".nr.xml" in the export folder.
            unprotects.push_back(UnprotectMs(folder + "\\" + std::string(CStringA(base.m_str).GetString()) + ".nr.xml"));
            // Checks that the transaction split really wrote all 1,000 records.
            if (written != kRecords) status = 1;
            Clear(kUploadFolder, "CVD*");
        }
        if (status) std::printf("diary_bench: a diary call failed\n");
        std::printf("diary_bench: %d records in %d transactions (product 'H'), %d runs\n", kRecords, kTransactions, kRuns);
        std::printf("  all of it:           median %8.1f ms, worst %8.1f ms\n", Median(totals),
                    *std::max_element(totals.begin(), totals.end()));
        std::printf("  LogRequestOpen:      median %8.3f ms\n", Median(opens));
        std::printf("    of which DPAPI:    median %8.3f ms (CryptUnprotectData of the key file alone)\n",
                    Median(unprotects));
        std::printf("  LogRequestWrite:     median %8.3f ms per record\n", Median(writes));
        std::printf("  LogRequestClose:     median %8.3f ms\n", Median(closes));
        request->RequestComplete(base);
    }
    // RemoveDirectoryA removes only empty folders, so the files go first. For the same reason
    // UPLOAD is removed before VORAX.
    Clear(folder, "*");
    RemoveDirectoryA(folder.c_str());
    if (madeUpload) RemoveDirectoryA(kUploadFolder);
    if (madeVorax) RemoveDirectoryA("C:\\VORAX");
    CoUninitialize();
    return status;
}
