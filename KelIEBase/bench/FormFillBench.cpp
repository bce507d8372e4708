// Prints the fill-and-submit figures of a carrier form of 20 fields (not a test): 12 text and
// password fields, 2 lists of 50 options, 3 check boxes and 3 radio buttons, on a stand-in
// browser. FormFill alone, and FormFill + the submit click + WaitForBrowser until the answer page
// is complete (the server answers at once). Needs the service stand-in (CORV_STUB_STATE) and the
// registered browser stand-in.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <atlbase.h>
#include <mshtml.h>

#include "BenchClock.h"
#include "KelIEBase.h"
#include "ServiceStubClient.h"

namespace {

// With 3 rounds, Summarize's median is the middle of the sorted times, and "first" is round 0 as
// it ran, before any sort.
const int kRounds = 3;
// The browser's type library (MSHTML).
const GUID kMshtmlLibId = {0x3050f1c5, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
// The form's action posts to kDonePath, so the submit click loads the "done" answer, and
// LastRequest below reads the body that was posted there.
const char kFormPath[] = "/bench/forms/login";
const char kDonePath[] = "/bench/forms/done";

// Builds 20 fields: 12 inputs (the first two, i < 2, are passwords), 2 selects whose options carry
// values v0..v49 and labels "Option 0".."Option 49", 3 check boxes valued "on", and 3 radios
// sharing the name "plan". The submit input is named "go", the attribute the click below looks
// for, and is not counted among the 20.
std::string FormPage() {
    std::string page = "<html><head><title>Bench form</title></head><body><form name=\"login\" method=\"post\" action=\"";
    page += kDonePath;
    page += "\">";
    for (int i = 0; i < 12; ++i)
        page += "<input type=\"" + std::string(i < 2 ? "password" : "text") + "\" name=\"field" + std::to_string(i) + "\">";
    for (int s = 0; s < 2; ++s) {
        page += "<select name=\"list" + std::to_string(s) + "\">";
        for (int o = 0; o < 50; ++o) page += "<option value=\"v" + std::to_string(o) + "\">Option " + std::to_string(o) + "</option>";
        page += "</select>";
    }
    for (int c = 0; c < 3; ++c) page += "<input type=\"checkbox\" name=\"box" + std::to_string(c) + "\" value=\"on\">";
    for (int r = 0; r < 3; ++r) page += "<input type=\"radio\" name=\"plan\" value=\"p" + std::to_string(r) + "\">";
    page += "<input type=\"submit\" name=\"go\" value=\"Log in\"></form></body></html>";
    return page;
}

// One "name=value" line per field, joined by newlines, with no newline after the last line. list0
// is chosen by value (v49, the last option) and list1 by label ("Option 25"). Y and T are check
// words for IsCheckWord, while box1's "on" is that box's own value attribute.
std::wstring FillArgs() {
    std::wstring args;
    for (int i = 0; i < 12; ++i) args += L"field" + std::to_wstring(i) + L"=value " + std::to_wstring(i) + L"\n";
    args += L"list0=v49\nlist1=Option 25\nbox0=Y\nbox1=on\nbox2=T\nplan=p2";
    return args;
}

// first is the time of the first round, so it includes any one-time cost that later rounds skip.
struct Figures {
    double first = 0, best = 0, median = 0;
};

// Takes the times by value so the sort leaves the caller's order alone; first is read before
// sorting. The vector must not be empty. For an even count the median is the upper middle element,
// e.g. index 2 of 4.
Figures Summarize(std::vector<double> times) {
    Figures f;
    f.first = times.front();
    std::sort(times.begin(), times.end());
    f.best = times.front();
    f.median = times[times.size() / 2];
    return f;
}

// The label is padded to 44 columns so the figures line up; the goal is only printed, never
// compared.
void PrintRow(const char* what, const Figures& f, int goalMs) {
    std::printf("%-44s first %8.1f ms  best %8.1f ms  median %8.1f ms  (goal %d ms)\n", what, f.first, f.best, f.median,
                goalMs);
}

}  // namespace

int main() {
    // The COM objects below live in this single-threaded apartment; the inner block releases them
    // all before CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = 0;
    {
        corvtest::ServiceStubClient stub;
        if (!stub.IsAvailable()) {
            std::printf("the service stand-in is not running (CORV_STUB_STATE)\n");
            return 1;
        }
        // Both answers are registered before the browser starts, so the form and the page it posts
        // to are ready from the first round.
        corvtest::StubAnswer form, done;
        form.headers.push_back("Content-Type: text/html");
        form.body = FormPage();
        done.headers.push_back("Content-Type: text/html");
        done.body = "<html><head><title>Welcome</title></head><body>signed in</body></html>";
        stub.SetAnswer(kFormPath, form);
        stub.SetAnswer(kDonePath, done);

        // With BENCH_HOLD_TLB set this process holds the browser's type library, which Wine's
        // typelib marshaller otherwise loads again for each proxy it builds (a figure to compare).
        CComPtr<ITypeLib> held;
        if (getenv("BENCH_HOLD_TLB")) LoadRegTypeLib(kMshtmlLibId, 4, 0, 0, &held);
        CComPtr<INetIEEmulator> ie;
        // Each step runs only if the one before it succeeded; CloseIEOnLaunch is set before the
        // browser is created.
        if (FAILED(ie.CoCreateInstance(L"KelIEBase.NetIEEmulator")) || FAILED(ie->CloseIEOnLaunch(VARIANT_TRUE)) ||
            FAILED(ie->CreateBrowser(VARIANT_FALSE))) {
            std::printf("the browser could not be started\n");
            return 1;
        }
        CComBSTR formUrl((stub.HttpUrl() + kFormPath).c_str());
        CComBSTR args(FillArgs().c_str());
        CComBSTR formName(L"login"), input(L"INPUT"), name(L"name"), go(L"go");
        // The same empty-string VARIANT is the document argument of FormFill, the click and
        // WaitForBrowser.
        CComVariant document(L"");
        std::vector<double> fill, fillAndSubmit;
        for (int round = 0; round < kRounds; ++round) {
            CComBSTR source;
            // Each round reloads the form, so every fill starts on a fresh page; the timing starts
            // only after this load.
            ie->HTTPGet(formUrl, 20000, &source);
            long status = -1;
            double start = corvbench::NowMs();
            HRESULT hr = ie->FormFill(document, args, &status);
            double filled = corvbench::NowMs();
            long clicked = -1;
            // Clicks the INPUT of form "login" whose name attribute is "go", which is the submit
            // button.
            ie->ClickFormElementByAttribute(document, formName, input, name, go, &clicked);
            CComBSTR answer;
            ie->WaitForBrowser(document, 20000, &answer);
            double end = corvbench::NowMs();
            // A failed round sets rc, but its times are still recorded and summarized.
            if (FAILED(hr) || status != 0 || clicked != 0 || !answer || SysStringByteLen(answer) == 0) rc = 1;
            // Both series share the same start, so fill-and-submit contains the fill time as well.
            fill.push_back(filled - start);
            fillAndSubmit.push_back(end - start);
        }
        std::printf("a form of 20 fields (12 text/password, 2 lists of 50 options, 3 boxes, 3 radios), %d rounds\n",
                    kRounds);
        PrintRow("FormFill", Summarize(fill), 250);
        PrintRow("FormFill + submit + WaitForBrowser", Summarize(fillAndSubmit), 800);
        std::string body;
        // Only the body of the last POST (the final round's) is read, and only its size is
        // printed.
        stub.LastRequest(kDonePath, "body", &body);
        std::printf("last body received: %zu bytes\n", body.size());
        if (rc) std::printf("a round did not fill, submit or load the answer\n");
    }
    CoUninitialize();
    return rc;
}
