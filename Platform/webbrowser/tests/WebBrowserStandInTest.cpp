// The stand-in through the WebBrowser control's own class id, as a container creates it: its
// events for a served page (with the page's directives), what reaches the server, and the
// failure switch.
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>

#include <atlbase.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComApartment.h"
#include "ServiceStubClient.h"
#include "WebBrowserGuids.h"

namespace {

const CLSID kWebBrowser = {0x8856f961, 0x340a, 0x11d0, {0xa9, 0x6b, 0x00, 0xc0, 0x4f, 0xd7, 0x05, 0xa2}};

// Converts in two passes. The first call, with length -1, measures the string including its
// terminator, so the buffer gets n - 1 characters. An empty input or a failed conversion (n <= 1)
// yields an empty string.
std::string Narrow(const wchar_t* text) {
    if (!text) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// An event sink that writes each event as one line: the DISPID, then its arguments ("frame" for
// an inner frame in place of the browser).
class EventRecorder : public IDispatch {
public:
    // The browser's IUnknown is kept so Invoke can tell the top-level browser from a frame by COM
    // identity.
    explicit EventRecorder(IUnknown* browser) : m_browser(browser) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!InlineIsEqualGUID(riid, IID_IUnknown) && !InlineIsEqualGUID(riid, IID_IDispatch) &&
            !InlineIsEqualGUID(riid, DIID_DWebBrowserEvents2))
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // The recorder lives on the test's stack, so its lifetime is not reference counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
        // Drops these two events so the expected tables hold only the events under test. The
        // page's status directive therefore leaves no line.
        if (id == DISPID_BEFORENAVIGATE2 || id == DISPID_STATUSTEXTCHANGE) return S_OK;  // not part of the tables
        std::string line = std::to_string(id);
        // DISPPARAMS holds arguments last-first, so walking from the end writes them in
        // declaration order.
        for (UINT i = p->cArgs; i-- > 0;) {
            const VARIANT& a = p->rgvarg[i];
            // Arguments passed as by-reference VARIANTs are followed to the value they point to.
            const VARIANT& v = a.vt == (VT_VARIANT | VT_BYREF) ? *a.pvarVal : a;
            line += ' ';
            if (v.vt == VT_DISPATCH) {
                CComPtr<IUnknown> who;
                // Compares IUnknown pointers, since only those are guaranteed identical for the
                // same object.
                v.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&who));
                line += who == m_browser ? "browser" : "frame";
            } else if (v.vt == VT_BSTR) {
                line += Narrow(v.bstrVal);
            } else if (v.vt == VT_BOOL) {
                line += v.boolVal ? "true" : "false";
            } else if (v.vt == VT_I4) {
                line += std::to_string(v.lVal);
            } else {
                line += "?";
            }
        }
        events.push_back(line);
        // Setting this flag is what ends WaitForDocument.
        if (id == DISPID_DOCUMENTCOMPLETE) complete = true;
        return S_OK;
    }
    std::vector<std::string> events;
    bool complete = false;

private:
    IUnknown* m_browser;
};

class WebBrowserStandInTest : public ::testing::Test {
protected:
    // Every test needs the stub server running and reset, plus a plain STATIC window to host the
    // control in place.
    void SetUp() override {
        ASSERT_TRUE(stub.IsAvailable()) << stub.WhyNot();
        ASSERT_TRUE(stub.Reset());
        host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, host);
    }
    void TearDown() override {
        if (host) DestroyWindow(host);
        // Clears the failure switch so a later test creates the control normally.
        SetEnvironmentVariableA("CORV_WEBSTUB_FAIL", nullptr);
    }
    // Creates the control the way a container does and puts it in place in the host window.
    void CreateInPlace() {
        ASSERT_EQ(S_OK, CoCreateInstance(kWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                         reinterpret_cast<void**>(&ole)));
        RECT rc = {0, 0, 300, 200};
        ASSERT_EQ(S_OK, ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host, &rc));
        ASSERT_EQ(S_OK, ole.QueryInterface(&browser));
    }
    void Advise(EventRecorder* sink) {
        CComQIPtr<IConnectionPointContainer> container(ole);
        ASSERT_TRUE(container);
        ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point));
        ASSERT_EQ(S_OK, point->Advise(sink, &cookie));
    }
    // Pumps this thread's messages until DocumentComplete is recorded or 20 seconds pass. It wakes
    // at least every 200 ms to check the time. The unsigned subtraction stays correct across a
    // tick-count wrap.
    void WaitForDocument(EventRecorder& sink) {
        const DWORD start = GetTickCount();
        MSG msg;
        while (!sink.complete && GetTickCount() - start < 20000) {
            // With no handles, WAIT_OBJECT_0 means input is queued. A timeout just loops back to
            // the time check.
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) != WAIT_OBJECT_0) continue;
            while (!sink.complete && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        ASSERT_TRUE(sink.complete) << "no DocumentComplete";
    }
    std::string Log() {
        CComVariant log;
        EXPECT_EQ(S_OK, browser->GetProperty(CComBSTR(L"webstub.log"), &log));
        return log.vt == VT_BSTR ? Narrow(log.bstrVal) : std::string();
    }
    // Disconnects the sink before closing, so no event reaches it after the test's objects go
    // away.
    void Close() {
        if (point) point->Unadvise(cookie);
        if (ole) ole->Close(OLECLOSE_NOSAVE);
    }

    corvtest::Apartment apartment;
    corvtest::ServiceStubClient stub;
    HWND host = nullptr;
    CComPtr<IOleObject> ole;
    CComPtr<IWebBrowser2> browser;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

TEST_F(WebBrowserStandInTest, CreatedThroughTheWebBrowserClassOnlyByCoCreateInstance) {
    CComPtr<IPersist> persist;
    ASSERT_EQ(S_OK, CoCreateInstance(kWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                                     reinterpret_cast<void**>(&persist)));
    CLSID clsid = {};
    ASSERT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(InlineIsEqualGUID(clsid, CLSID_CorvWebBrowserStandIn));
    // The class object of the class id itself is still the system's: containers must not use it.
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(kWebBrowser, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)));
    CComPtr<IPersist> system;
    // The system's object is checked only if its factory can create one at all.
    if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&system))) && system) {
        system->GetClassID(&clsid);
        EXPECT_FALSE(InlineIsEqualGUID(clsid, CLSID_CorvWebBrowserStandIn));
    }
}

// The body carries webstub directives. Each appears in the table as an event after
// DocumentComplete: secure 0x7FFFFFFF becomes "269 2147483647", width -5 becomes "266 -5", toolbar
// 0 becomes "255 false", and menubar 1 becomes "256 true". The title's surrounding spaces are
// trimmed in "113 Quote page".
TEST_F(WebBrowserStandInTest, PageEventsDirectivesAndWhatTheServerGets) {
    corvtest::StubAnswer page;
    page.body =
        "<html><head><title> Quote page </title></head><body>\n"
        "<!--webstub secure -1-->\n<!--webstub secure 0x7FFFFFFF-->\n<!--webstub frame https://localhost/inner-->\n"
        "<!--webstub width -5-->\n<!--webstub toolbar 0-->\n<!--webstub menubar 1-->\n<!--webstub status Ready now-->\n"
        "</body></html>";
    ASSERT_TRUE(stub.SetAnswer("/standin/page", page));
    CreateInPlace();
    EventRecorder sink(static_cast<IUnknown*>(ole.p));
    Advise(&sink);

    const std::string url = stub.HttpsUrl() + "/standin/page?q=1";
    // Flags, target, headers and a five-byte post body, all of which must reach the server and the
    // log. The post variant owns the SAFEARRAY, and CComVariant destroys it.
    CComVariant flags(2L), target(L"_self"), headers(L"X-Corv-Test: yes\r\n"), post;
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 5);
    memcpy(bytes->pvData, "a=1&b", 5);
    post.vt = VT_ARRAY | VT_UI1;
    post.parray = bytes;
    ASSERT_EQ(S_OK, browser->Navigate(CComBSTR(url.c_str()), &flags, &target, &post, &headers));
    VARIANT_BOOL busy = VARIANT_FALSE;
    EXPECT_EQ(S_OK, browser->get_Busy(&busy));
    // Busy is still true right after Navigate returns, so the page loads asynchronously while
    // WaitForDocument pumps messages.
    EXPECT_EQ(VARIANT_TRUE, busy);
    WaitForDocument(sink);

    // The numbers are DISPIDs from exdispid.h. For example, 252 is NavigateComplete2, 105 is
    // CommandStateChange, 113 is TitleChange and 259 is DocumentComplete. Dispatching stops once
    // complete is set, so the directive events after 259 can only be here if they are fired before
    // that dispatch returns.
    const std::vector<std::string> expected = {
        "269 6", "252 browser " + url, "105 1 false", "105 2 false", "113 Quote page", "259 browser " + url,
        "269 -1", "269 2147483647", "252 frame https://localhost/inner", "266 -5", "255 false", "256 true",
    };
    EXPECT_EQ(expected, sink.events);
    CComBSTR location;
    EXPECT_EQ(S_OK, browser->get_LocationURL(&location));
    EXPECT_EQ(url, Narrow(location));
    std::string body, header;
    ASSERT_TRUE(stub.LastRequest("/standin/page", "body", &body));
    EXPECT_EQ("a=1&b", body);
    ASSERT_TRUE(stub.LastRequest("/standin/page", "header:X-Corv-Test", &header));
    EXPECT_EQ("yes", header);
    // The log escapes CR and LF as the text \r\n, and it reports the post body's length rather
    // than its bytes.
    EXPECT_EQ("Navigate URL=" + url + " Flags=2 Target=_self Headers=X-Corv-Test: yes\\r\\n PostLength=5\n", Log());

    // A second page: Back becomes possible, and going back comes to the first page again.
    sink.complete = false;
    sink.events.clear();
    ASSERT_EQ(S_OK, browser->Navigate(CComBSTR(L"about:blank"), nullptr, nullptr, nullptr, nullptr));
    WaitForDocument(sink);
    // After a second page, command state 2 (back) turns true, while 1 (forward) stays false.
    EXPECT_EQ((std::vector<std::string>{"269 0", "252 browser about:blank", "105 1 false", "105 2 true",
                                        "113 about:blank", "259 browser about:blank"}),
              sink.events);
    sink.complete = false;
    sink.events.clear();
    ASSERT_EQ(S_OK, browser->GoBack());
    WaitForDocument(sink);
    // After going back, the third event is the one that shows forward (1) has become possible.
    EXPECT_EQ("105 1 true", sink.events.at(2));
    // Going back fetched the first page from the server again, so it was requested twice.
    EXPECT_EQ(2, stub.Count("/standin/page"));
    Close();
}

TEST_F(WebBrowserStandInTest, FailureSwitch) {
    SetEnvironmentVariableA("CORV_WEBSTUB_FAIL", "create");
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(E_FAIL, CoCreateInstance(kWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                       reinterpret_cast<void**>(&unknown)));

    SetEnvironmentVariableA("CORV_WEBSTUB_FAIL", "nobrowser");
    ASSERT_EQ(S_OK, CoCreateInstance(kWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&unknown)));
    CComPtr<IWebBrowser2> none;
    EXPECT_EQ(E_NOINTERFACE, unknown.QueryInterface(&none));
    CComPtr<IOleObject> oleOnly;
    EXPECT_EQ(S_OK, unknown.QueryInterface(&oleOnly));

    SetEnvironmentVariableA("CORV_WEBSTUB_FAIL", "navigate");
    CreateInPlace();
    EXPECT_EQ(E_FAIL, browser->Navigate(CComBSTR(L"about:blank"), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("", Log());
    Close();
}

}  // namespace
