// Times the request queue through the objects that the prefix registers (not a test; it points
// "ExportDir", "Server" and Internet Explorer's path at its own folder and stand-in for the run
// and puts them back):
//   enqueue        EnqueueRequest of a 1 MB AL3 export and of a 1 MB XML export, until the browser
//                  stand-in (IERecorder.exe) has started and the export is gone
//   DPAPI share    CryptProtectData of the same content alone
//   content        RequestContent of that request through IDispatch, as a page calls it
//   list           ExportDirectory.ListFiles over 1,000 files
// Each figure is the median of 20 runs.
//
//   python3 tools/wine.py run build/Client/services/bench/request_bench.exe
#include <windows.h>
#include <objbase.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <atlbase.h>

#include "BenchClock.h"
#include "SavedValue.h"
#include "CorvCli.h"
#include "TestFiles.h"

namespace {

using corvbench::SavedValue;

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";
const char kIEAppPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
const int kRuns = 20;

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\'));
}

// Any attributes at all count as existing, whether the path is a file or a folder.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CREATE_ALWAYS truncates an earlier file of the same name, so each run starts from exactly these
// bytes.
void Write(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

void Clear(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + data.cFileName).c_str());
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

// Even counts average the two middle values; an empty vector gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : (values[values.size() / 2] + values[(values.size() - 1) / 2]) / 2;
}

// Appends whole 71-byte lines until the text reaches at least 1,048,576 bytes, so it ends at most
// one line over 1 MB.
std::string Al3Export() {
    std::string text = "2TRG001 BENCH\r\n";
    while (text.size() < (1u << 20)) text += "5BIS 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz\r\n";
    return text;
}

// Items are numbered from 0 until the text reaches 1 MB. The closing tags are added after that, so
// the export is slightly larger than 1 MB.
std::string XmlExport() {
    std::string text = "<ACORD><InsuranceServiceRq>";
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "<Item n=\"" + std::to_string(i) + "\">ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz</Item>\r\n";
    return text + "</InsuranceServiceRq></ACORD>";
}

double ProtectMs(const std::string& clear) {
    // DATA_BLOB takes a non-const pointer, so the content is cast; CryptProtectData only reads the
    // input.
    DATA_BLOB in = {static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))}, out = {};
    const double start = corvbench::NowMs();
    // Only the protect call is timed; its output is freed right after.
    CryptProtectData(&in, L"Corvanelink Export", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    const double elapsed = corvbench::NowMs() - start;
    LocalFree(out.pbData);
    return elapsed;
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const std::string folder = ProgramFolder() + "\\bench-exports";
    CreateDirectoryA(folder.c_str(), nullptr);
    Clear(folder);
    // IERecorder.exe becomes Internet Explorer's App Path. The path from ShardRecord appearing is
    // taken as the sign that the browser has started.
    const std::string recorder = std::string(CORV_RECORDER_DIR_WINDOWS) + "\\IERecorder.exe";
    const std::string record = corvtest::ShardRecord(std::string(CORV_RECORDER_DIR_WINDOWS) + "\\IERecorder");
    int status = 0;
    {
        corvbench::SavedValue exportDir(HKEY_CURRENT_USER, kConfigKey, "ExportDir", folder + "\\");
        corvbench::SavedValue server(HKEY_CURRENT_USER, kConfigKey, "Server", "https://localhost:9");
        corvbench::SavedValue browser(HKEY_LOCAL_MACHINE, kIEAppPath, nullptr, recorder);
        CComPtr<IRequest> request;
        CComPtr<IExportDirectory> directory;
        if (FAILED(request.CoCreateInstance(CLSID_Request, nullptr, CLSCTX_INPROC_SERVER)) ||
            FAILED(directory.CoCreateInstance(CLSID_ExportDirectory, nullptr, CLSCTX_INPROC_SERVER))) {
            std::printf("request_bench: the classes are not registered\n");
            return 1;
        }
        std::printf("request_bench: median of %d runs, 1 MB exports\n", kRuns);
        // Each export is built once, before its 20 runs.
        for (const auto& kind : {std::make_pair("AL3", Al3Export()), std::make_pair("XML", XmlExport())}) {
            std::vector<double> enqueue, call, protect, content;
            for (int run = 0; run < kRuns; ++run) {
                // The extension follows the kind's first letter: 'A' gives .al3, anything else
                // gives .xml.
                const std::string path = folder + "\\DOVBENCH" + (kind.first[0] == 'A' ? ".al3" : ".xml");
                Write(path, kind.second);
                // The record is deleted before each enqueue, so the wait below sees only this
                // run's start.
                DeleteFileA(record.c_str());
                CComBSTR key;
                const double start = corvbench::NowMs();
                request->EnqueueRequest(CComBSTR(path.c_str()), CComVariant(), &key);
                call.push_back(corvbench::NowMs() - start);
                while ((!Exists(record) || Exists(path)) && corvbench::NowMs() - start < 30000) Sleep(1);
                enqueue.push_back(corvbench::NowMs() - start);
                // Only a 44-character key counts as queued. Otherwise this kind's runs stop, and
                // its medians cover fewer runs.
                if (key.Length() != 44) {
                    std::printf("request_bench: %s export was not queued\n", kind.first);
                    status = 1;
                    break;
                }
                protect.push_back(ProtectMs(kind.second));

                // The base is the key without its last 7 characters (37 of 44), passed as the only
                // argument.
                CComVariant base(CComBSTR(key.Length() - 7, key.m_str));
                DISPPARAMS params = {&base, nullptr, 1, 0};
                CComVariant result;
                const double read = corvbench::NowMs();
                // Calls RequestContent by dispatch id rather than by name, the way a page's script
                // reaches it through IDispatch.
                HRESULT hr = request->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
                content.push_back(corvbench::NowMs() - read);
                if (FAILED(hr)) status = 1;
                // Completes each request, so the queue does not grow across runs.
                request->RequestComplete(base.bstrVal);
            }
            std::printf("  %s EnqueueRequest until the browser started and the export is gone: %8.1f ms"
                        " (the call itself %.1f ms, DPAPI protect alone %.1f ms)\n",
                        kind.first, Median(enqueue), Median(call), Median(protect));
            std::printf("  %s RequestContent through IDispatch:                                %8.1f ms\n", kind.first,
                        Median(content));
        }
        Clear(folder);
        // Creates 1,000 one-byte files in the emptied folder for ListFiles to enumerate.
        for (int i = 0; i < 1000; ++i) Write(folder + "\\file" + std::to_string(i) + ".txt", "x");
        std::vector<double> list;
        for (int run = 0; run < kRuns; ++run) {
            CComVariant files;
            const double start = corvbench::NowMs();
            directory->ListFiles(CComVariant(), &files);
            list.push_back(corvbench::NowMs() - start);
            // The result must be a variant array of exactly 1,000 elements; any other shape or
            // count marks failure.
            if (files.vt != (VT_ARRAY | VT_VARIANT) || files.parray->rgsabound[0].cElements != 1000) status = 1;
        }
        std::printf("  ListFiles over 1,000 files:                                           %8.1f ms\n", Median(list));
        Clear(folder);
    }
    // The folder is already empty after the last Clear, so it can be removed.
    RemoveDirectoryA(folder.c_str());
    CoUninitialize();
    return status;
}
