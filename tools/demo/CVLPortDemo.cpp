// The browser shell seen by another program: CVLPortDemo starts CVLPort.exe, finds its
// "CorvPPFrame" window, gets the browser object with "WM_HTML_GETOBJECT", navigates it to a page
// of the service stand-in, prints what the window shows and ends it with Quit.
#include <windows.h>

#include <cstdio>
#include <string>

#include "CVLPortWindow.h"
#include "ServiceStubClient.h"

int main() {
    CoInitialize(nullptr);
    corvtest::ServiceStubClient stub;
    if (!stub.IsAvailable()) {
        std::printf("no service stand-in: %s\n", stub.WhyNot().c_str());
        return 1;
    }
    corvtest::StubAnswer page;
    page.body = "<html><head><title>Agency quotes</title></head><body>\n<!--webstub status 3 quotes ready-->\n</body></html>";
    stub.SetAnswer("/demo/quotes", page);

    cvlporttest::CVLPortWindow shell;
    if (!shell.WaitForFrame()) {
        std::printf("CVLPort did not open its window\n");
        return 1;
    }
    std::printf("CVLPort pid %lu: window \"%s\", address %s\n", static_cast<unsigned long>(shell.pid()),
                cvlporttest::WindowText(shell.frame()).c_str(), shell.Address().c_str());
    ATL::CComPtr<IWebBrowser2> browser;
    if (FAILED(shell.GetBrowser(&browser))) {
        std::printf("no browser object from WM_HTML_GETOBJECT\n");
        return 1;
    }
    const std::string url = stub.HttpsUrl() + "/demo/quotes";
    ATL::CComVariant address(url.c_str());
    cvlporttest::NavigateTo(browser, &address);
    cvlporttest::Eventually([&] { return shell.StatusText() == "3 quotes ready"; });
    ATL::CComBSTR location, status;
    browser->get_LocationURL(&location);
    browser->get_StatusText(&status);
    std::printf("URL:         %ls\ncaption:     %s\nstatus text: %ls\n", location.m_str ? location.m_str : L"",
                cvlporttest::WindowText(shell.frame()).c_str(), status.m_str ? status.m_str : L"");
    // The browser object is let go only once CVLPort has ended. Under Wine, a process that ends its
    // COM apartment while the answer to a call is still leaving it can wait for ever in that
    // teardown (docs/PLATFORM.md), and a release sent right after Quit is such a call: it reaches
    // CVLPort just before the apartment goes. Released later, it fails at once on the ended process.
    browser->Quit();
    const long code = shell.process().Wait(20000);
    browser.Release();
    std::printf("Quit: CVLPort %s (exit code %ld)\n", code == -1 ? "still runs" : "ended", code);
    return code == 0 ? 0 : 1;
}
