// Times the protected caller's way to CorvUser (not a test). The program imports the ieframe.dll
// stand-in beside it and answers "yes", so the credential manager it makes by ProgID works through
// CorvUser's SSO agent; a second run of itself answers "no" for the in-process figure. It prints:
//   first creation   EFS with no CorvUser running (COM starts the server)
//   later creations  EFS while an agent keeps the server running (median of 20)
//   one call         EFS.SSOSessionTimeRemaining, median and p95 of 1,000, forwarded and in-process
// and two facts of the marshaller between the processes: whether a failed call's error object
// arrives, and how many bytes an odd-length byte string becomes.
//
//   python3 tools/wine.py run build/Client/services/bench/agent_bench.exe
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <atlbase.h>

#include "BenchClock.h"
#include "CorvCli.h"
#include "CorvUser.h"
#include "SavedValue.h"
#include "TestProcess.h"

extern "C" HRESULT WINAPI IEIsProtectedModeProcess(BOOL* pbResult);  // imported from the stand-in beside us

namespace {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";
const int kCalls = 1000;
const int kCreations = 20;

bool CorvUserRuns() { return !corvtest::ProcessesNamed("CorvUser.exe").empty(); }

HRESULT CreateEFS(IEFS** efs) {
    CLSID clsid = {};
    HRESULT hr = CLSIDFromProgID(L"CorvCli.SSOCredMgr", &clsid);
    return FAILED(hr) ? hr : CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IEFS, reinterpret_cast<void**>(efs));
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Median and p95 of calls of SSOSessionTimeRemaining; false when a call failed.
bool TimeCalls(IEFS* efs, const char* label) {
    std::vector<double> times;
    for (int i = 0; i < kCalls; ++i) {
        long seconds = 0;
        const double start = corvbench::NowMs();
        if (FAILED(efs->SSOSessionTimeRemaining(&seconds))) return false;
        times.push_back(corvbench::NowMs() - start);
    }
    std::printf("one call, %-11s median %.4f ms, p95 %.4f ms (%d calls of SSOSessionTimeRemaining)\n", label,
                Percentile(times, 0.5), Percentile(times, 0.95), kCalls);
    return true;
}

int InProcess() {
    CComPtr<IEFS> efs;
    if (FAILED(CreateEFS(&efs)) || !TimeCalls(efs, "in-process")) {
        std::printf("agent_bench: the in-process credential manager failed\n");
        return 1;
    }
    return 0;
}

// The marshaller's facts, through the agents themselves.
void PrintMarshallerFacts(const std::string& exportDir) {
    CComPtr<ISSOAgent> agent;
    if (SUCCEEDED(agent.CoCreateInstance(CLSID_SSOAgent, nullptr, CLSCTX_LOCAL_SERVER))) {
        SetErrorInfo(0, nullptr);
        long status = 0;
        const HRESULT hr = agent->SSOInit(CComBSTR(L"C:\\windows"), &status);
        CComPtr<IErrorInfo> info;
        const bool arrived = GetErrorInfo(0, &info) == S_OK && info;
        std::printf("a failed agent call (0x%08lx): its error object %s\n", static_cast<unsigned long>(hr),
                    arrived ? "arrives" : "does not arrive");
    }
    CComPtr<IExportDirectoryAgent> directory;
    CComPtr<IDispatch> file;
    if (SUCCEEDED(directory.CoCreateInstance(CLSID_ExportDirectoryAgent, nullptr, CLSCTX_LOCAL_SERVER)) &&
        SUCCEEDED(directory->OpenFile(CComBSTR(L"odd.bin"), ACCESS_WRITE, &file))) {
        LPOLESTR name = const_cast<LPOLESTR>(L"Write");
        DISPID id = 0;
        VARIANT bytes;
        bytes.vt = VT_BSTR;
        bytes.bstrVal = SysAllocStringByteLen("xyz", 3);
        DISPPARAMS parameters = {&bytes, nullptr, 1, 0};
        if (SUCCEEDED(file->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id)))
            file->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        VariantClear(&bytes);
        file.Release();
        directory.Release();
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        const std::string path = exportDir + "odd.bin";
        if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
            std::printf("a 3-byte byte string written through the file object in CorvUser: %lu bytes\n",
                        static_cast<unsigned long>(data.nFileSizeLow));
        DeleteFileA(path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--in-process") {
        SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", "no");
        CoInitialize(nullptr);
        const int result = InProcess();
        CoUninitialize();
        return result;
    }
    SetEnvironmentVariableA("CORV_IEFRAME_PROTECTED", "yes");
    BOOL isProtected = FALSE;
    if (IEIsProtectedModeProcess(&isProtected) != S_OK || !isProtected) {
        std::printf("agent_bench: the ieframe.dll stand-in beside the program does not answer\n");
        return 1;
    }
    CoInitialize(nullptr);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self);
    folder = folder.substr(0, folder.rfind('\\')) + "\\agent-bench\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    int result = 0;
    {
        corvbench::SavedValue exportDir(HKEY_CURRENT_USER, kConfigKey, "ExportDir", folder);
        for (int waited = 0; CorvUserRuns() && waited < 10000; waited += 50) Sleep(50);
        if (CorvUserRuns()) std::printf("agent_bench: CorvUser is still running; the first creation finds it\n");

        CComPtr<IEFS> efs;
        double start = corvbench::NowMs();
        HRESULT hr = CreateEFS(&efs);
        const double first = corvbench::NowMs() - start;
        if (FAILED(hr)) {
            std::printf("agent_bench: EFS creation failed, 0x%08lx\n", static_cast<unsigned long>(hr));
            result = 1;
        } else {
            std::printf("first creation, no CorvUser running: %.1f ms\n", first);
            std::vector<double> times;
            for (int i = 0; i < kCreations; ++i) {
                CComPtr<IEFS> other;
                start = corvbench::NowMs();
                if (SUCCEEDED(CreateEFS(&other))) times.push_back(corvbench::NowMs() - start);
            }
            if (!times.empty())
                std::printf("later creations, CorvUser running: median %.1f ms (%d)\n", Percentile(times, 0.5), kCreations);
            if (!TimeCalls(efs, "forwarded")) result = 1;
            PrintMarshallerFacts(folder);
        }
    }
    CoUninitialize();
    RemoveDirectoryA(folder.c_str());

    std::string command = "\"" + std::string(self) + "\" --in-process";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return 1;
    DWORD code = 1;
    WaitForSingleObject(process.hProcess, 120000);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result | static_cast<int>(code);
}
