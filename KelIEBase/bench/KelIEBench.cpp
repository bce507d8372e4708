// Prints the window and document searches' figures with 20 stand-in browsers open, each showing
// a page of 3 frames (not a test): the title search of the last browser with the attach of the
// browser found, and the content search of a text that only the last frame holds. Needs the
// service stand-in (CORV_STUB_STATE) and the registered browser stand-in.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <atlbase.h>

#include <exdisp.h>

#include "BenchClock.h"
#include "IELookups.h"
#include "KelIEBase.h"
#include "NetIEEmulator.h"
#include "ServiceStubClient.h"

namespace {

// With 5 rounds, Median picks index 2 of the sorted times.
const int kBrowsers = 20;
const int kFrames = 3;
const int kRounds = 5;

// E.g. i = 7 gives "/bench/page7", and its frames are "/bench/page7/frame0" and so on.
std::string PagePath(int i) { return "/bench/page" + std::to_string(i); }

// Registers, for each browser, a frameset page titled "Bench page i" and an answer for each of its
// frames. Only frame 2 of page 19 gets the marker text, so a content search must reach the last
// frame of the last browser.
void ServePages(const corvtest::ServiceStubClient& stub) {
    for (int i = 0; i < kBrowsers; ++i) {
        corvtest::StubAnswer page;
        page.headers.push_back("Content-Type: text/html");
        page.body = "<html><head><title>Bench page " + std::to_string(i) + "</title></head><frameset cols=\"*,*,*\">";
        for (int j = 0; j < kFrames; ++j) {
            const std::string frame = PagePath(i) + "/frame" + std::to_string(j);
            // The frameset's cols="*,*,*" is written out by hand; it does not follow kFrames.
            page.body += "<frame name=\"f" + std::to_string(j) + "\" src=\"" + frame + "\">";
            corvtest::StubAnswer text;
            text.headers.push_back("Content-Type: text/html");
            text.body = "<html><body>frame " + std::to_string(i) + "-" + std::to_string(j) +
                        (i == kBrowsers - 1 && j == kFrames - 1 ? " only-in-the-last-frame" : "") + "</body></html>";
            stub.SetAnswer(frame, text);
        }
        page.body += "</frameset></html>";
        stub.SetAnswer(PagePath(i), page);
    }
}

// Takes a copy, so the caller's order is kept; for an even count it picks the upper middle
// element.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    // Sets up the ATL module in this process, because a CNetIEEmulator is built directly with
    // CComObject below rather than through COM.
    _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = 0;
    {
        corvtest::ServiceStubClient stub;
        if (!stub.IsAvailable()) {
            std::printf("the service stand-in is not running (CORV_STUB_STATE)\n");
            return 1;
        }
        ServePages(stub);
        // The vector holds every emulator for the whole run, so all 20 browsers stay open during
        // the searches.
        std::vector<CComPtr<INetIEEmulator>> browsers;
        for (int i = 0; i < kBrowsers; ++i) {
            CComPtr<INetIEEmulator> emulator;
            if (FAILED(emulator.CoCreateInstance(L"KelIEBase.NetIEEmulator")) ||
                FAILED(emulator->CloseIEOnLaunch(VARIANT_TRUE)) || FAILED(emulator->CreateBrowser(VARIANT_FALSE))) {
                std::printf("browser %d could not be started\n", i);
                return 1;
            }
            CComBSTR url((stub.HttpUrl() + PagePath(i)).c_str());
            CComBSTR source;
            emulator->HTTPGet(url, 20000, &source);
            browsers.push_back(emulator);
        }
        std::printf("%d stand-in browsers open, %d frames each\n", kBrowsers, kFrames);

        // The cost of one call into a browser's process, for scale.
        {
            CComPtr<IUnknown> unknown;
            // The loop stops at once if the object is not an IWebBrowser2; the printed average
            // would then be close to zero.
            browsers.back()->ObtainBrowserObject(&unknown);
            CComQIPtr<IWebBrowser2> proxy(unknown);
            const int calls = 100;
            double start = corvbench::NowMs();
            for (int i = 0; i < calls && proxy; ++i) {
                VARIANT_BOOL busy = VARIANT_FALSE;
                proxy->get_Busy(&busy);
            }
            // The average per call is the total time divided by the 100 calls.
            std::printf("one call into a browser's process (Busy): %.2f ms\n", (corvbench::NowMs() - start) / calls);
        }

        // The steps of a title search, through the library's own lookups in this process.
        {
            // Built directly so that the class's FindWindowByTitle can be called; CreateInstance
            // leaves the count at zero until the CComPtr takes the first reference.
            CComObject<CNetIEEmulator>* object = nullptr;
            CComObject<CNetIEEmulator>::CreateInstance(&object);
            CComPtr<INetIEEmulator> local(object);
            local->put_SearchAllProcesses(VARIANT_TRUE);
            double start = corvbench::NowMs();
            // Searches for the title of the last browser, "Bench page 19", as the timed search
            // below does.
            HWND hwnd = object->FindWindowByTitle(CStringA(("Bench page " + std::to_string(kBrowsers - 1)).c_str()));
            double found = corvbench::NowMs();
            CComPtr<IHTMLDocument2> doc;
            GetDocumentFromWindow(hwnd, &doc);
            double docAt = corvbench::NowMs();
            CComPtr<IUnknown> browser;
            // Only runs if a document was found; otherwise the third step measures nothing.
            if (doc) GetBrowserFromDocument(doc, &browser);
            double end = corvbench::NowMs();
            std::printf("title search steps: window %.1f ms, its document %.1f ms, the document's browser %.1f ms\n",
                        found - start, docAt - found, end - docAt);
        }

        std::vector<double> titleOnly, titleAgain, byTitle, byContents;
        CComBSTR title(("Bench page " + std::to_string(kBrowsers - 1)).c_str());
        CComBSTR text(L"ONLY-IN-THE-LAST-FRAME");
        for (int round = 0; round < kRounds; ++round) {
            CComPtr<INetIEEmulator> searcher;
            // Each round starts with a new searcher object.
            searcher.CoCreateInstance(L"KelIEBase.NetIEEmulator");
            searcher->put_SearchAllProcesses(VARIANT_TRUE);
            double start = corvbench::NowMs();
            CComPtr<IUnknown> browser;
            // The HRESULT is ignored; if no browser comes back, the attach is skipped with E_FAIL
            // and the round fails.
            searcher->GetBOByTitle(title, &browser);
            titleOnly.push_back(corvbench::NowMs() - start);
            {
                // Again while the first answer is held: the browser's proxies already exist here.
                double again = corvbench::NowMs();
                CComPtr<IUnknown> same;
                searcher->GetBOByTitle(title, &same);
                titleAgain.push_back(corvbench::NowMs() - again);
            }
            // Wraps the IUnknown in a VT_UNKNOWN VARIANT, the form AttachBrowser takes here.
            CComVariant handle(browser);
            HRESULT hr = browser ? searcher->AttachBrowser(handle) : E_FAIL;
            // This figure runs from the first search's start, so it includes the second
            // GetBOByTitle as well as the attach.
            byTitle.push_back(corvbench::NowMs() - start);
            if (FAILED(hr)) rc = 1;

            // The clock restarts, so the contents search is timed on its own.
            start = corvbench::NowMs();
            CComPtr<IUnknown> doc;
            hr = searcher->GetDocByContents(text, &doc);
            byContents.push_back(corvbench::NowMs() - start);
            if (FAILED(hr) || !doc) rc = 1;
        }
        std::printf("GetBOByTitle of the last browser alone: median %.1f ms; again while its answer is held: %.1f ms\n",
                    Median(titleOnly), Median(titleAgain));
        // "worst" is the largest of the 5 round times.
        std::printf("GetBOByTitle of the last browser + AttachBrowser: median %.1f ms, worst %.1f ms (goal 150 ms)\n",
                    Median(byTitle), *std::max_element(byTitle.begin(), byTitle.end()));
        std::printf("GetDocByContents of a text only the last frame holds: median %.1f ms, worst %.1f ms (goal 1000 ms)\n",
                    Median(byContents), *std::max_element(byContents.begin(), byContents.end()));
        if (rc) std::printf("a search did not find what it looked for\n");
    }
    CoUninitialize();
    return rc;
}
