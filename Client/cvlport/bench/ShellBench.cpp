// shell_bench: how fast CVLPort.exe comes up and follows another program's navigation, under
// the prefix's WebBrowser stand-in and the service stand-in (run it while the stand-in serves).
//   start -> "about:blank" in the address field: median of 10 starts
//   Navigate2 from this process to an https page -> its URL in the address field: first, then warm
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "CVLPortWindow.h"
#include "ServiceStubClient.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Close(cvlporttest::CVLPortWindow& shell) {
    if (shell.frame()) PostMessageA(shell.frame(), WM_CLOSE, 0, 0);
    shell.process().Wait(20000);
}

}  // namespace

int main() {
    CoInitialize(nullptr);
    corvtest::ServiceStubClient stub;
    if (!stub.IsAvailable()) {
        std::printf("shell_bench: no service stand-in (%s)\n", stub.WhyNot().c_str());
        return 1;
    }
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) {
        const double t0 = corvbench::NowMs();
        cvlporttest::CVLPortWindow shell;
        if (!shell.WaitForFrame()) {
            std::printf("shell_bench: CVLPort did not show about:blank\n");
            return 1;
        }
        starts.push_back(corvbench::NowMs() - t0);
        Close(shell);
    }
    std::printf("start -> about:blank: median %.1f ms of %zu (min %.1f, max %.1f)\n", Median(starts), starts.size(),
                *std::min_element(starts.begin(), starts.end()), *std::max_element(starts.begin(), starts.end()));

    corvtest::StubAnswer page;
    page.body = "<title>Bench</title>";
    stub.SetAnswer("/bench/a", page);
    stub.SetAnswer("/bench/b", page);
    cvlporttest::CVLPortWindow shell;
    ATL::CComPtr<IWebBrowser2> browser;
    if (!shell.WaitForFrame() || FAILED(shell.GetBrowser(&browser))) {
        std::printf("shell_bench: no browser object\n");
        return 1;
    }
    std::vector<double> navigations;
    for (int i = 0; i < 11; ++i) {
        const std::string url = stub.HttpsUrl() + (i % 2 ? "/bench/b?" : "/bench/a?") + std::to_string(i);
        ATL::CComVariant address(url.c_str());
        const double t0 = corvbench::NowMs();
        cvlporttest::NavigateTo(browser, &address);
        if (!cvlporttest::Eventually([&] { return shell.Address() == url; })) {
            std::printf("shell_bench: %s never showed\n", url.c_str());
            return 1;
        }
        navigations.push_back(corvbench::NowMs() - t0);
    }
    std::printf("Navigate2 (https) -> address: first %.1f ms, warm median %.1f ms of %zu\n", navigations.front(),
                Median(std::vector<double>(navigations.begin() + 1, navigations.end())), navigations.size() - 1);
    browser.Release();
    Close(shell);
    return 0;
}
