// CorvInfo's figures, with the service stand-in as the login server (it sets and puts back the
// configuration it needs):
//   CorvInfo start -> the whole report in its dialog (SSO option 'D', the login server answering
//   at once): median of 10 starts
//   BuildReport without the login server, in this process: the first call, then the median of 20
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "CInfoDlg.h"
#include "ProgramDialog.h"
#include "SavedValue.h"
#include "ServiceStubClient.h"
#include "SupportBench.h"

namespace {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string CorvInfoExe() { return corvbench::BuildFolder() + "Client\\CorvInfo.exe"; }

void PrintFigure(const char* what, const std::vector<double>& v) {
    std::printf("%s: median %.1f ms of %zu (min %.1f, max %.1f)\n", what, Median(v), v.size(),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

}  // namespace

CORV_SUPPORT_FIGURE(CorvInfoFigures, "CorvInfo") {
    corvtest::ServiceStubClient stub;
    if (!stub.IsAvailable() || !stub.Reset()) {
        std::printf("support_bench: no service stand-in (%s)\n", stub.WhyNot().c_str());
        return 1;
    }
    corvbench::SavedValue option(HKEY_CURRENT_USER, kConfigKey, "SSOOption", std::string("D"));
    corvbench::SavedValue server(HKEY_CURRENT_USER, kConfigKey, "CVLMServer", stub.HttpsUrl());

    const std::string exe = CorvInfoExe();
    const auto startToReport = [&](const char* mark, std::vector<double>* times) {
        for (int i = 0; i < 10; ++i) {
            const double t0 = corvbench::NowMs();
            corvtest::ProgramDialog program(exe.c_str(), "");
            // The report is in the dialog before the dialog shows.
            if (!program.WaitForDialog("Corvanelink System Information") ||
                program.Text(201).find(mark) == std::string::npos)
                return false;
            times->push_back(corvbench::NowMs() - t0);
            program.Close();
        }
        return true;
    };
    std::vector<double> starts, plainStarts;
    if (!startToReport("KW Server Version: 4.0.2.0", &starts)) {
        std::printf("support_bench: CorvInfo showed no whole report\n");
        return 1;
    }
    PrintFigure("CorvInfo start -> whole report (SSO 'D', login server answering)", starts);
    {
        corvbench::SavedValue noOption(HKEY_CURRENT_USER, kConfigKey, "SSOOption", std::string());
        if (startToReport("     Number of Processors: ", &plainStarts))
            PrintFigure("CorvInfo start -> whole report (no SSO option: no login server)", plainStarts);
    }

    // Where a start's time goes: the information object and its one question to the login server.
    CoInitialize(nullptr);
    std::vector<double> creations, questions;
    for (int i = 0; i < 5; ++i) {
        double t0 = corvbench::NowMs();
        ATL::CComPtr<ICorvInfo> info;
        CoCreateInstance(CLSID_CorvInfo, nullptr, CLSCTX_ALL, IID_ICorvInfo, reinterpret_cast<void**>(&info));
        creations.push_back(corvbench::NowMs() - t0);
        if (!info) break;
        ATL::CComVariant version;
        t0 = corvbench::NowMs();
        info->get_KWServerInfo(ATL::CComBSTR(L"version"), &version);
        questions.push_back(corvbench::NowMs() - t0);
    }
    if (creations.size() > 1 && questions.size() > 1) {
        std::printf("  in this process: creating the CorvInfo object: first %.1f ms, ", creations[0]);
        PrintFigure("then", std::vector<double>(creations.begin() + 1, creations.end()));
        std::printf("  in this process: a new object's KWServerInfo(\"version\") (proxy search, two https requests): "
                    "first %.1f ms, ", questions[0]);
        PrintFigure("then", std::vector<double>(questions.begin() + 1, questions.end()));
    }
    CoUninitialize();

    std::vector<double> builds;
    double first = 0;
    for (int i = 0; i < 21; ++i) {
        CInfoDlg dialog(nullptr);
        const double t0 = corvbench::NowMs();
        dialog.BuildReport();
        const double ms = corvbench::NowMs() - t0;
        if (i == 0)
            first = ms;
        else
            builds.push_back(ms);
    }
    std::printf("BuildReport without the login server: first %.2f ms, ", first);
    PrintFigure("then", builds);
    return 0;
}
