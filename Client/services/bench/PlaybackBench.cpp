// Times a playback through the script object that the prefix registers (not a test; run it while
// the service stand-in serves, with CORV_STUB_STATE set, as ctest's fixture does). It points
// "ExportDir", "Server" and "TestFlags" (no login) at its own folder and the stand-in for the run
// and puts them back. Ten playbacks, each:
//   call           PlaybackByUser until it returns (the bootstrap checked, the script host started)
//   first request  the call until the bootstrap's request for the carrier's script reaches the stand-in
//   script runs    the call until the served script's own first request (its report) arrives
//
//   python3 tools/wine.py run build/Client/services/bench/playback_bench.exe
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <atlbase.h>

#include "BenchClock.h"
#include "SavedValue.h"
#include "CorvCli.h"
#include "ServiceStubClient.h"

namespace {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";
const int kRuns = 10;

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.rfind('\\'));
}

struct Figures {
    double median, worst;
};

Figures Summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

}  // namespace

int main() {
    CoInitialize(nullptr);
    corvtest::ServiceStubClient stub;
    if (!stub.IsAvailable()) {
        std::printf("playback_bench: no service stand-in (%s)\n", stub.WhyNot().c_str());
        return 1;
    }
    const std::string folder = ProgramFolder() + "\\playback-bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string exportDir = folder + "\\", server = stub.HttpsUrl();
    const DWORD noLogin = 0x04;
    corvbench::SavedValue dir(HKEY_CURRENT_USER, kConfigKey, "ExportDir", exportDir);
    corvbench::SavedValue service(HKEY_CURRENT_USER, kConfigKey, "Server", server);
    corvbench::SavedValue flags(HKEY_CURRENT_USER, kConfigKey, "TestFlags", noLogin);

    CComPtr<ISSOScript> script;
    if (FAILED(script.CoCreateInstance(CLSID_SSOScript, nullptr, CLSCTX_INPROC_SERVER))) {
        std::printf("playback_bench: CorvCli.Velora cannot be created (is CorvCli.dll registered?)\n");
        return 1;
    }
    long status = 0;
    script->AddParameter(CComBSTR(L"server"), CComBSTR(server.c_str()), &status);
    script->AddParameter(CComBSTR(L"carrier"), CComBSTR(L"ACME"), &status);
    script->AddParameter(CComBSTR(L"scriptName"), CComBSTR(L"main"), &status);

    std::vector<double> calls, firstRequests, scriptRuns;
    for (int i = 0; i < kRuns; ++i) {
        stub.Reset();
        CComBSTR played;
        const double t0 = corvbench::NowMs();
        HRESULT hr = script->PlaybackByUser(0, CComBSTR(L"main"), CComBSTR(L"amy"), CComBSTR(L"pw"), CComBSTR(L"1"),
                                            CComBSTR(L"ACME"), &played);
        const double t1 = corvbench::NowMs();
        if (FAILED(hr) || played.Length() != 0) {
            std::printf("playback_bench: the playback did not start (0x%08lx, \"%ls\")\n", static_cast<unsigned long>(hr),
                        played.m_str ? played.m_str : L"");
            return 1;
        }
        const bool requested = stub.WaitForCount("/cpscript.asp", 1, 20000) == 1;
        const double t2 = corvbench::NowMs();
        const bool reported = stub.WaitForCount("/played", 1, 20000) == 1;
        const double t3 = corvbench::NowMs();
        if (!requested || !reported) {
            std::printf("playback_bench: run %d: the stand-in saw no %s\n", i + 1, requested ? "report" : "request");
            return 1;
        }
        calls.push_back(t1 - t0);
        firstRequests.push_back(t2 - t0);
        scriptRuns.push_back(t3 - t0);
        Sleep(300);  // the script host ends
    }
    std::printf("%-36s %10s %10s %10s\n", "playback (10 runs)", "median", "worst", "goal");
    const struct {
        const char* name;
        Figures figures;
        const char* goal;
    } rows[] = {{"PlaybackByUser call", Summarize(calls), "<= 150 ms"},
                {"call -> bootstrap's request", Summarize(firstRequests), ""},
                {"call -> served script's request", Summarize(scriptRuns), "<= 1000 / 2000 ms"}};
    for (const auto& row : rows)
        std::printf("%-36s %8.1fms %8.1fms %10s\n", row.name, row.figures.median, row.figures.worst, row.goal);
    return 0;
}
