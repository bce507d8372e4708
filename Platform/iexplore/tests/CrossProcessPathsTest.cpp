// The paths by which a client reaches the stand-in browser in another process, measured against
// the real thing's: creation by ProgID, the window tree, the document by WM_HTML_GETOBJECT, the
// browser services, the shell browser's window, Save into the caller's stream, events with
// by-reference arguments, POST, frames and the answer header X-Stand-In.
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <oleacc.h>
#include <shlobj.h>
#include <shlguid.h>

#include <gtest/gtest.h>

#include <string>

#include "ComApartment.h"
#include "ServiceStubClient.h"
#include "StandInTestSupport.h"

using iestest::EventRecorder;
using iestest::PumpUntil;
using iestest::Text;
using iestest::Widen;

namespace {

// Class names longer than 63 characters are cut short; every class compared in this file fits.
std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

DWORD ProcessOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// A window search: by class, and by process when pid is not 0.
struct WindowSearch {
    const char* className;
    DWORD pid;
    HWND found;
};

// Returning FALSE stops the enumeration at the first match; a pid of 0 accepts a window of any
// process.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<WindowSearch*>(lParam);
    if (ClassOf(hwnd) != s->className || (s->pid != 0 && ProcessOf(hwnd) != s->pid)) return TRUE;
    s->found = hwnd;
    return FALSE;
}

// EnumChildWindows visits descendants at every depth, not only direct children, and found stays
// null when nothing matches.
HWND FindDescendant(HWND parent, const char* className) {
    WindowSearch search = {className, 0, nullptr};
    EnumChildWindows(parent, MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The 1-second timeout and SMTO_ABORTIFHUNG make a hung or vanished window give 0 instead of
// blocking the test. An answer of 0 (no document) leaves the pointer null, and ObjectFromLresult
// unmarshals the document from the other process.
CComPtr<IHTMLDocument2> DocumentByMessage(HWND server) {
    CComPtr<IHTMLDocument2> document;
    DWORD_PTR answer = 0;
    UINT message = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
    if (SendMessageTimeoutW(server, message, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) && answer)
        ObjectFromLresult(static_cast<LRESULT>(answer), IID_IHTMLDocument2, 0, reinterpret_cast<void**>(&document));
    return document;
}

// Status defaults to 200; each answer carries a text/html Content-Type plus at most one extra
// header line.
corvtest::StubAnswer Html(const std::string& body, int status = 200, const char* extraHeader = nullptr) {
    corvtest::StubAnswer answer;
    answer.status = status;
    answer.headers.push_back("Content-Type: text/html");
    if (extraHeader) answer.headers.push_back(extraHeader);
    answer.body = body;
    return answer;
}

class StandInPaths : public ::testing::Test {
protected:
    // The stub is reset so that answers and recorded requests from earlier tests do not carry
    // over.
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
        CLSID clsid = {};
        // The ProgID is resolved through the registry, and CLSCTX_LOCAL_SERVER requires an
        // out-of-process server, so the browser always lives in another process.
        ASSERT_EQ(S_OK, CLSIDFromProgID(L"InternetExplorer.Application", &clsid));
        ASSERT_EQ(S_OK, browser.CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER));
        SHANDLE_PTR hwnd = 0;
        ASSERT_EQ(S_OK, browser->get_HWND(&hwnd));
        frame = reinterpret_cast<HWND>(hwnd);
        // SYNCHRONIZE is the only right that TearDown's WaitForSingleObject needs.
        process = OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(frame));
    }
    // The browser goes once its process has ended: a release right after Quit would be a call that
    // reaches the stand-in as its COM apartment ends, which under Wine can wait for ever there
    // (docs/PLATFORM.md).
    void TearDown() override {
        // Waits up to 30 seconds for the process to end before the last release.
        if (browser) browser->Quit();
        if (process) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 30000)) << "the stand-in did not end on Quit";
            CloseHandle(process);
        }
        browser.Release();
    }

    // GET (or POST with a body) and wait until the browser has finished, pumping messages.
    void NavigateAndWait(const std::string& url, const std::string& body = std::string(),
                         const wchar_t* headers = nullptr) {
        CComVariant empty, postData, extraHeaders;
        // With no body, postData stays VT_EMPTY and Navigate issues a GET. The array becomes
        // postData's, and VariantClear in CComVariant's destructor frees it.
        if (!body.empty()) {
            SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(body.size()));
            void* data = nullptr;
            SafeArrayAccessData(array, &data);
            memcpy(data, body.data(), body.size());
            SafeArrayUnaccessData(array);
            postData.vt = VT_ARRAY | VT_UI1;
            postData.parray = array;
        }
        if (headers) extraHeaders = headers;
        ASSERT_EQ(S_OK, browser->Navigate(CComBSTR(Widen(url).c_str()), &empty, &empty, &postData, &extraHeaders));
        // Messages are pumped while waiting so that calls arriving from the browser's process can
        // be dispatched on this thread.
        ASSERT_TRUE(PumpUntil([&] { return iestest::Idle(browser); })) << url;
    }

    // get_Document's HRESULT is ignored; a failure, or a dispatch without IHTMLDocument2, gives a
    // null pointer.
    CComPtr<IHTMLDocument2> Document() {
        CComPtr<IDispatch> dispatch;
        browser->get_Document(&dispatch);
        CComQIPtr<IHTMLDocument2> document(dispatch);
        return document;
    }

    // Members are destroyed in reverse order, so the apartment outlives the browser pointer and
    // the stub client.
    corvtest::Apartment apartment;
    corvtest::ServiceStubClient stub;
    CComPtr<IWebBrowser2> browser;
    HWND frame = nullptr;
    HANDLE process = nullptr;
};

TEST_F(StandInPaths, ABrowserOfItsOwnProcessShowsIEsWindowTree) {
    // The frame belongs to the server process, not to the test.
    EXPECT_NE(GetCurrentProcessId(), ProcessOf(frame));
    EXPECT_EQ("IEFrame", ClassOf(frame));
    // Each FindWindowExA looks only one level down, so this checks the exact parent chain;
    // FindDescendant then confirms that the first server anywhere under the frame is this one.
    HWND frameTab = FindWindowExA(frame, nullptr, "Frame Tab", nullptr);
    HWND tab = FindWindowExA(frameTab, nullptr, "TabWindowClass", nullptr);
    HWND view = FindWindowExA(tab, nullptr, "Shell DocObject View", nullptr);
    HWND server = FindWindowExA(view, nullptr, "Internet Explorer_Server", nullptr);
    ASSERT_NE(nullptr, server);
    EXPECT_EQ(server, FindDescendant(frame, "Internet Explorer_Server"));

    // The title's "&amp;" must come out as "&" both in the frame's text (title + " - Internet
    // Explorer") and in LocationName.
    stub.SetAnswer("/ie/titled", Html("<title>Carrier &amp; Co</title>"));
    NavigateAndWait(stub.HttpUrl() + "/ie/titled");
    char title[256] = {};
    GetWindowTextA(frame, title, sizeof title);
    EXPECT_STREQ("Carrier & Co - Internet Explorer", title);
    CComBSTR name;
    EXPECT_EQ(S_OK, browser->get_LocationName(&name));
    EXPECT_EQ(L"Carrier & Co", Text(name));
}

TEST_F(StandInPaths, TheDocumentComesByMessageAndLeadsToItsBrowser) {
    // Byte 0xe9 and control byte 0x01 check that Save returns the raw bytes while innerHTML
    // decodes 0xe9 as U+00E9.
    const std::string page = "<html><head><title>Quote</title></head><body>caf\xe9 \x01 done</body></html>";
    stub.SetAnswer("/ie/quote", Html(page));
    NavigateAndWait(stub.HttpUrl() + "/ie/quote");

    HWND server = FindDescendant(frame, "Internet Explorer_Server");
    CComPtr<IHTMLDocument2> document = DocumentByMessage(server);
    ASSERT_TRUE(document) << "WM_HTML_GETOBJECT and ObjectFromLresult across processes";
    CComBSTR title, url, state;
    document->get_title(&title);
    document->get_URL(&url);
    document->get_readyState(&state);
    EXPECT_EQ(L"Quote", Text(title));
    EXPECT_EQ(Widen(stub.HttpUrl() + "/ie/quote"), Text(url));
    EXPECT_EQ(L"complete", Text(state));

    // The script window's services give the browser, and the top-level browser's services too.
    CComPtr<IDispatch> script;
    // The script window's service provider leads back to this same browser, both directly and
    // through the top-level browser's services.
    ASSERT_EQ(S_OK, document->get_Script(&script));
    CComQIPtr<IServiceProvider> windowServices(script);
    ASSERT_TRUE(windowServices);
    CComPtr<IWebBrowser2> found;
    ASSERT_EQ(S_OK, windowServices->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&found)));
    EXPECT_TRUE(found.IsEqualObject(browser));
    CComPtr<IServiceProvider> top;
    ASSERT_EQ(S_OK, windowServices->QueryService(SID_STopLevelBrowser, IID_IServiceProvider, reinterpret_cast<void**>(&top)));
    CComPtr<IUnknown> topBrowser;
    ASSERT_EQ(S_OK, top->QueryService(SID_SWebBrowserApp, IID_IUnknown, reinterpret_cast<void**>(&topBrowser)));
    EXPECT_TRUE(browser.IsEqualObject(topBrowser));

    // The shell browser's window is the tab.
    CComQIPtr<IServiceProvider> browserServices(browser);
    CComPtr<IOleWindow> shellWindow;
    // The shell browser's IOleWindow gives the tab, and its root ancestor must be the frame.
    ASSERT_EQ(S_OK, browserServices->QueryService(SID_SShellBrowser, IID_IOleWindow, reinterpret_cast<void**>(&shellWindow)));
    HWND tab = nullptr;
    ASSERT_EQ(S_OK, shellWindow->GetWindow(&tab));
    EXPECT_EQ("TabWindowClass", ClassOf(tab));
    EXPECT_EQ(frame, GetAncestor(tab, GA_ROOT));

    // Save writes the bytes as received into the caller's stream.
    CComQIPtr<IPersistStreamInit> persist(document);
    ASSERT_TRUE(persist);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // The stream position is at its end after Save; Stat gives the size, and the Seek back to 0
    // lets Read return the whole content.
    ASSERT_EQ(S_OK, persist->Save(stream, TRUE));
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::string saved(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(&saved[0], static_cast<ULONG>(saved.size()), &read);
    EXPECT_EQ(page, saved);

    CComQIPtr<IHTMLDocument3> document3(document);
    CComPtr<IHTMLElement> root;
    ASSERT_EQ(S_OK, document3->get_documentElement(&root));
    CComBSTR html;
    root->get_innerHTML(&html);
    EXPECT_NE(std::wstring::npos, Text(html).find(L"caf\u00e9"));
}

TEST_F(StandInPaths, EventsCarryByReferenceArgumentsAndPostReachesTheServer) {
    CComQIPtr<IConnectionPointContainer> container(browser);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point));
    // The recorder's initial reference is given up by the Release at the end, after Unadvise.
    auto* recorder = new EventRecorder();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(recorder, &cookie));

    stub.SetAnswer("/ie/form", Html("<title>Posted</title>"));
    // The body is sent as bytes and must reach the server unchanged, with "+" and "%26" not
    // decoded.
    NavigateAndWait(stub.HttpUrl() + "/ie/form", "a=1+2&b=x%26y",
                    L"Content-Type: application/x-www-form-urlencoded\r\n");
    std::string method, body, contentType;
    stub.LastRequest("/ie/form", "method", &method);
    stub.LastRequest("/ie/form", "body", &body);
    stub.LastRequest("/ie/form", "header:Content-Type", &contentType);
    EXPECT_EQ("POST", method);
    EXPECT_EQ("a=1+2&b=x%26y", body);
    EXPECT_EQ("application/x-www-form-urlencoded", contentType);

    const std::wstring url = Widen(stub.HttpUrl() + "/ie/form");
    auto before = recorder->Of(DISPID_BEFORENAVIGATE2);
    ASSERT_EQ(1u, before.size());
    // BeforeNavigate2's arguments are expected as a by-reference BOOL, five by-reference VARIANTs
    // and the browser's dispatch.
    const VARTYPE byRef = VT_BYREF | VT_VARIANT;
    EXPECT_EQ((std::vector<VARTYPE>{VT_BYREF | VT_BOOL, byRef, byRef, byRef, byRef, byRef, VT_DISPATCH}),
              before[0].types);
    EXPECT_EQ(url, before[0].url);
    // The events are calls from the browser's process: they may still be on their way when the
    // browser already reports itself idle.
    ASSERT_TRUE(PumpUntil([&] { return !recorder->Of(DISPID_DOCUMENTCOMPLETE).empty(); }));
    // NavigateComplete2 and DocumentComplete each fire once, with two arguments, this URL and this
    // browser.
    for (DISPID id : {DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}) {
        auto events = recorder->Of(id);
        ASSERT_EQ(1u, events.size()) << id;
        EXPECT_EQ((std::vector<VARTYPE>{byRef, VT_DISPATCH}), events[0].types) << id;
        EXPECT_EQ(url, events[0].url) << id;
        EXPECT_TRUE(browser.IsEqualObject(events[0].browser)) << id;
    }
    // One navigation gives exactly one DownloadBegin, one DownloadComplete and one TitleChange.
    EXPECT_EQ(1u, recorder->Of(DISPID_DOWNLOADBEGIN).size());
    EXPECT_EQ(1u, recorder->Of(DISPID_DOWNLOADCOMPLETE).size());
    EXPECT_EQ(1u, recorder->Of(DISPID_TITLECHANGE).size());

    // A 404 fires NavigateError with its status and shows the answer's page.
    stub.SetAnswer("/ie/missing", Html("<title>Gone</title>", 404));
    // The recorder is still advised, so errors holds only this 404's NavigateError.
    NavigateAndWait(stub.HttpUrl() + "/ie/missing");
    auto errors = recorder->Of(DISPID_NAVIGATEERROR);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(404, errors[0].status);
    EXPECT_EQ(Widen(stub.HttpUrl() + "/ie/missing"), errors[0].url);
    CComBSTR title;
    Document()->get_title(&title);
    EXPECT_EQ(L"Gone", Text(title));

    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    recorder->Release();
}

TEST_F(StandInPaths, FramesAreWindowsWithBrowsersOfTheirOwn) {
    const std::string other = "http://127.0.0.1:" + std::to_string(stub.HttpPort());
    stub.SetAnswer("/ie/frames", Html("<title>Frames</title><frameset><frame name=left src=/ie/left>"
                                  "<frame name='right' src='" + other + "/ie/right'></frameset>"));
    stub.SetAnswer("/ie/left", Html("<title>Left</title>"));
    stub.SetAnswer("/ie/right", Html("<title>Right</title>"));
    NavigateAndWait(stub.HttpUrl() + "/ie/frames");

    CComPtr<IHTMLFramesCollection2> frames;
    ASSERT_EQ(S_OK, Document()->get_frames(&frames));
    long length = 0;
    frames->get_length(&length);
    EXPECT_EQ(2, length);

    // item takes an index (0) or a frame name ("right"); an unknown name ("nosuch") must fail with
    // DISP_E_MEMBERNOTFOUND.
    CComVariant first(0L), right(L"right"), missing(L"nosuch"), item;
    ASSERT_EQ(S_OK, frames->item(&first, &item));
    CComQIPtr<IHTMLWindow2> leftWindow(item.pdispVal);
    CComPtr<IHTMLDocument2> leftDocument;
    ASSERT_EQ(S_OK, leftWindow->get_document(&leftDocument));
    CComBSTR title;
    leftDocument->get_title(&title);
    EXPECT_EQ(L"Left", Text(title));

    // A frame of another host: its window refuses the document, its own browser gives it.
    item.Clear();
    ASSERT_EQ(S_OK, frames->item(&right, &item));
    CComQIPtr<IHTMLWindow2> rightWindow(item.pdispVal);
    CComPtr<IHTMLDocument2> refused;
    EXPECT_EQ(E_ACCESSDENIED, rightWindow->get_document(&refused));
    CComQIPtr<IServiceProvider> services(rightWindow);
    CComPtr<IWebBrowser2> frameBrowser;
    ASSERT_EQ(S_OK, services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&frameBrowser)));
    EXPECT_FALSE(frameBrowser.IsEqualObject(browser));
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, frameBrowser->get_Document(&dispatch));
    CComQIPtr<IHTMLDocument2> rightDocument(dispatch);
    ASSERT_TRUE(rightDocument);
    title.Empty();
    rightDocument->get_title(&title);
    EXPECT_EQ(L"Right", Text(title));

    item.Clear();
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, frames->item(&missing, &item));
}

TEST_F(StandInPaths, TheAnswerHeaderScriptsTheDocument) {
    stub.SetAnswer("/ie/scripted", Html("<title>Scripted</title>", 200, "X-Stand-In: domain=example.test"));
    NavigateAndWait(stub.HttpUrl() + "/ie/scripted");
    CComBSTR domain;
    Document()->get_domain(&domain);
    EXPECT_EQ(L"example.test", Text(domain));

    // With busy=fail, get_Busy itself is expected to fail, so this wait polls get_ReadyState
    // instead of using NavigateAndWait.
    stub.SetAnswer("/ie/busyfail", Html("<title>B</title>", 200, "X-Stand-In: busy=fail"));
    CComVariant empty;
    ASSERT_EQ(S_OK, browser->Navigate(CComBSTR(Widen(stub.HttpUrl() + "/ie/busyfail").c_str()), &empty, &empty,
                                      &empty, &empty));
    ASSERT_TRUE(PumpUntil([&] {
        READYSTATE state = READYSTATE_UNINITIALIZED;
        return SUCCEEDED(browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE;
    }));
    VARIANT_BOOL busy = VARIANT_FALSE;
    EXPECT_TRUE(FAILED(browser->get_Busy(&busy)));
}

}  // namespace

namespace {

// A null value name reads the key's default value; on failure the zeroed buffer gives an empty
// string, which the caller asserts against. Paths longer than MAX_PATH do not fit.
std::wstring ReadDefault(HKEY root, const wchar_t* key) {
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value);
    RegGetValueW(root, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
    return value;
}

// The first "IEFrame" window of a process.
HWND FrameOf(DWORD pid) {
    // EnumWindows lists only top-level windows; the pid limits the match to the launched process.
    WindowSearch search = {"IEFrame", pid, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Started by path, as the client starts Internet Explorer: in one process, or with the tab in a
// child process of the launched one (whose browser then has no window of its own).
TEST(StandInStartedByPath, FrameTabAndBrowserAcrossProcesses) {
    corvtest::Apartment apartment;
    corvtest::ServiceStubClient stub;
    ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
    stub.SetAnswer("/ie/bypath", Html("<title>By Path</title>"));
    const std::wstring program =
        ReadDefault(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE");
    ASSERT_FALSE(program.empty());
    const wchar_t settings[] = L"Software\\CorvTest\\IEStandIn";
    const struct {
        const wchar_t* mode;
        bool tabOfAnotherProcess;
    } cases[] = {{L"single", false}, {L"childtab", true}};
    // Each case writes its mode under the test's HKCU key before launching, and the value is
    // deleted after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode, c.mode + wcslen(c.mode)));
        RegSetKeyValueW(HKEY_CURRENT_USER, settings, L"Mode", REG_SZ, c.mode,
                        static_cast<DWORD>((wcslen(c.mode) + 1) * sizeof(wchar_t)));
        // The program path is quoted so that a path with spaces stays one argument, and the URL
        // follows it.
        std::wstring command = L"\"" + program + L"\" " + Widen(stub.HttpUrl() + "/ie/bypath");
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESHOWWINDOW;
        // SW_HIDE in the startup info is why the frame is expected to be invisible below.
        si.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        // WaitForInputIdle returns 0 once the launched process is waiting for input.
        EXPECT_EQ(0u, WaitForInputIdle(pi.hProcess, 30000));
        HWND frame = nullptr, server = nullptr;
        CComPtr<IHTMLDocument2> document;
        // Every round searches again for frame, server and document, since any of them may not
        // exist yet; it stops when the document reports "complete".
        ASSERT_TRUE(PumpUntil([&] {
            frame = FrameOf(pi.dwProcessId);
            server = frame ? FindDescendant(frame, "Internet Explorer_Server") : nullptr;
            document = server ? DocumentByMessage(server) : nullptr;
            CComBSTR state;
            return document && SUCCEEDED(document->get_readyState(&state)) && Text(state) == L"complete";
        }));
        EXPECT_FALSE(IsWindowVisible(frame));
        HWND tab = FindDescendant(frame, "TabWindowClass");
        // In "childtab" the tab window belongs to a process other than the launched one.
        EXPECT_EQ(c.tabOfAnotherProcess, ProcessOf(tab) != pi.dwProcessId);

        CComPtr<IDispatch> script;
        ASSERT_EQ(S_OK, document->get_Script(&script));
        CComQIPtr<IServiceProvider> services(script);
        CComPtr<IWebBrowser2> browser;
        ASSERT_EQ(S_OK, services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser)));
        SHANDLE_PTR hwnd = 0;
        // In "childtab" the browser found through the page has no window of its own, so get_HWND
        // must fail with E_FAIL.
        EXPECT_EQ(c.tabOfAnotherProcess ? E_FAIL : S_OK, browser->get_HWND(&hwnd));
        CComQIPtr<IServiceProvider> browserServices(browser);
        CComPtr<IOleWindow> shellWindow;
        ASSERT_EQ(S_OK, browserServices->QueryService(SID_SShellBrowser, IID_IOleWindow, reinterpret_cast<void**>(&shellWindow)));
        HWND shellTab = nullptr;
        shellWindow->GetWindow(&shellTab);
        // The shell browser's window is the tab found by search, even when tab and frame are in
        // different processes.
        EXPECT_EQ(tab, shellTab);
        EXPECT_EQ(frame, GetAncestor(shellTab, GA_ROOT));

        // Quit must end the launched process within 30 seconds; both handles from CreateProcessW
        // are then closed.
        EXPECT_EQ(S_OK, browser->Quit());
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, settings, L"Mode");
}

}  // namespace
