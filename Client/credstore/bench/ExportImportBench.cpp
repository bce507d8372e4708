// Times the XML export and import of the credential manager object for 1,000 and 10,000 sites
// (not a test; it runs in the test prefix, with the SSO option the prefix has, empty or 'A', and
// puts back any store it finds there):
//   import new    ImportSSODB of a document of new sites into a store with only the master login
//   export file   PrivExportSSODBToFile of all the sites (every field deciphered, written through
//                 a temporary file)
//   import file   PrivImportSSODBFromFile of that file, replacing every site
//
//   python3 tools/wine.py run build/Client/credstore/bench/export_import_bench.exe
#include <windows.h>

#include <cstdio>
#include <string>

#include "CEFS.h"
#include "RzUtils.h"

#include "BenchClock.h"

namespace {

const wchar_t kUserName[] = L"bench-master";
const wchar_t kPassword[] = L"Bench#pass-77";

CStringA DatabasePath() {
    CStringA folder;
    RzUtilsGetCorvAppDataDir(&folder);
    return folder + "KelSSO.DAT";
}

std::wstring ImportDocument(int sites) {
    std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\"?><SSODB>";
    for (int i = 0; i < sites; ++i) {
        wchar_t entry[512];
        _snwprintf(entry, 512,
                   L"<SSOEntry><Carrier>%hs</Carrier><Name>agent%05d</Name><Pwd>Pw-%05d-carrier!</Pwd>"
                   L"<PIN>1234</PIN><Cmnt>carrier comment &amp; more</Cmnt><Type></Type></SSOEntry>",
                   corvbench::SiteKey(i).c_str(), i, i);
        entry[511] = 0;
        text += entry;
    }
    return text + L"</SSODB>";
}

bool Run(int sites) {
    DeleteFileA(DatabasePath());
    CComObject<CEFS>* efs = nullptr;
    if (FAILED(CComObject<CEFS>::CreateInstance(&efs))) return false;
    CComPtr<IEFS> hold(efs);
    long session = 0;
    if (efs->SSOCreateDB(CComBSTR(kUserName), CComBSTR(kPassword), nullptr) != S_OK ||
        efs->SSOLogin(CComBSTR(kUserName), CComBSTR(kPassword), &session) != S_OK || session == 0) {
        printf("no session: is the SSO option empty or 'A'?\n");
        return false;
    }

    CComBSTR document(ImportDocument(sites).c_str());
    CComBSTR error;
    double start = corvbench::NowMs();
    if (efs->ImportSSODB(document, &error, nullptr) != S_OK) return false;
    const double importNew = corvbench::NowMs() - start;

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const CComBSTR file((std::string(temp) + "export-import-bench.xml").c_str());
    const int runs = 5;
    start = corvbench::NowMs();
    for (int i = 0; i < runs; ++i)
        if (efs->PrivExportSSODBToFile(file) != S_OK) return false;
    const double exportFile = (corvbench::NowMs() - start) / runs;

    start = corvbench::NowMs();
    for (int i = 0; i < runs; ++i) {
        error.Empty();
        if (efs->PrivImportSSODBFromFile(file, &error) != S_OK) return false;
    }
    const double importFile = (corvbench::NowMs() - start) / runs;

    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(CStringA(file), GetFileExInfoStandard, &data);
    DeleteFileW(file);
    efs->SSOLogOut(session);
    printf("%8d %10lu %12.1f ms %12.1f ms %12.1f ms\n", sites, data.nFileSizeLow / 1024, importNew, exportFile,
           importFile);
    return true;
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The prefix's own store is put aside for the run and back afterwards.
    const CStringA path = DatabasePath();
    const CStringA saved = path + ".bench-saved";
    const bool hadStore = MoveFileExA(path, saved, MOVEFILE_REPLACE_EXISTING) != FALSE;

    printf("%8s %10s %15s %15s %15s\n", "sites", "export KB", "import new", "export file", "import file");
    int result = 0;
    for (int sites : {1000, 10000}) {
        if (!Run(sites)) {
            printf("%8d failed\n", sites);
            result = 1;
            break;
        }
    }
    DeleteFileA(path);
    if (hadStore) MoveFileExA(saved, path, MOVEFILE_REPLACE_EXISTING);
    CoUninitialize();
    return result;
}
