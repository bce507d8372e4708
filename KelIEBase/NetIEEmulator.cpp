/*
 * Implements the COM object that playback scripts use to drive Internet Explorer: it starts, or is
 * handed, a browser and attaches it to m_proxy, then navigates, waits and reads page source
 * through it. CreateBrowser, CreateBrowserAtURL and AttachBrowser return E_UNEXPECTED while a
 * browser is attached, and their successful paths end in m_proxy.AttachToIE. An event sink is
 * advised only while logging is on and is unadvised before the browser is let go. The browser's
 * window and process id are kept for logging, PDF capture cleanup and the Protected Mode relaunch
 * in Navigate.
 */
#include "NetIEEmulator.h"

#include <exdisp.h>

#include <new>

#include "AnsiText.h"
#include "BrowserEventSink.h"
#include "CatchAtBoundary.h"
#include "CComObjectNoLock.h"
#include "IEFrame.h"
#include "IELookups.h"
#include "PDFCapture.h"
#include "PageSource.h"
#include "PostBody.h"
#include "RzUtils.h"
#include "ScopedHandle.h"
#include "VariantArgs.h"

#ifndef CORV_BLANK_PAGE_HOST
#error CORV_BLANK_PAGE_HOST (the web host of the blank page) comes from the build
#endif

namespace {

const CorvLogLevel kTrace = 0x30000040;
const CorvLogLevel kError = 0x40;
const char kCreateBrowser[] = "CNetIEEmulator::CreateBrowser";
const char kCreateBrowserAtURL[] = "CNetIEEmulator::CreateBrowserAtURL";
const char kHTTPGet[] = "CNetIEEmulator::HTTPGet";
const char kHTTPPost[] = "CNetIEEmulator::HTTPPost";
// CORV_BLANK_PAGE_HOST must be a wide string literal so that it joins these pieces; both
// new-process paths of CreateBrowser start the browser at this page.
const wchar_t kBlankPageURL[] = L"http://" CORV_BLANK_PAGE_HOST L"/blank.html";

// Window handles in log lines, as 32-bit values on both arches.
unsigned long HandleText(HWND hwnd) { return static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd)); }

// 0 for a null window, without calling GetWindowThreadProcessId.
DWORD ProcessOfWindow(HWND hwnd) {
    DWORD pid = 0;
    if (hwnd) GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// The browser's window, when it answers with one.
HWND BrowserWindow(IWebBrowser2* pBrowser) {
    SHANDLE_PTR hwnd = 0;
    if (!pBrowser || FAILED(pBrowser->get_HWND(&hwnd))) return nullptr;
    return reinterpret_cast<HWND>(hwnd);
}

// The browser of the document shown in the window, after the launched process is input-idle.
HRESULT TakeWindowBrowser(HANDLE hProcess, DWORD idleWait, HWND hwnd, IUnknown** ppBrowser) {
    // The wait's result is ignored: the lookup runs whether the wait ended, timed out or failed,
    // and a null process handle skips the wait.
    if (hProcess) WaitForInputIdle(hProcess, idleWait);
    return GetBrowserFromWindowHandle(hwnd, ppBrowser);
}

// A document is complete when its readyState is "complete" and so is every frame whose window
// gives a document; a state that cannot be read counts as complete.
bool IsDocumentComplete(IHTMLDocument2* pDoc) {
    ATL::CComBSTR state;
    if (FAILED(pDoc->get_readyState(&state))) return true;
    if (!state || wcscmp(state, L"complete") != 0) return false;
    ATL::CComPtr<IHTMLFramesCollection2> frames;
    long count = 0;
    // No frames collection, or no length, means there are no frames to wait for.
    if (FAILED(pDoc->get_frames(&frames)) || !frames || FAILED(frames->get_length(&count))) return true;
    for (long i = 0; i < count; ++i) {
        ATL::CComVariant index(i);
        ATL::CComVariant item;
        // A frame that cannot be fetched, or whose window gives no document, does not hold up
        // completion.
        if (FAILED(frames->item(&index, &item))) continue;
        ATL::CComQIPtr<IHTMLWindow2> frame(VariantObject(&item));
        ATL::CComPtr<IHTMLDocument2> frameDoc;
        if (!frame || FAILED(frame->get_document(&frameDoc)) || !frameDoc) continue;
        // The recursion covers nested frames, and the first incomplete one ends the walk.
        if (!IsDocumentComplete(frameDoc)) return false;
    }
    return true;
}

// Not busy (or Busy unreadable) and ready state complete.
bool IsBrowserReady(IWebBrowser2* pBrowser) {
    VARIANT_BOOL busy = VARIANT_FALSE;
    // A Busy that cannot be read does not block, but a ReadyState that cannot be read does, since
    // only a successful READYSTATE_COMPLETE gives true.
    if (SUCCEEDED(pBrowser->get_Busy(&busy)) && busy) return false;
    READYSTATE state = READYSTATE_UNINITIALIZED;
    return SUCCEEDED(pBrowser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE;
}

}  // namespace

HRESULT WINAPI CNetIEEmulator::UpdateRegistry(BOOL bRegister) {
    // %CLSID% in registry script 102 becomes this class's braced CLSID.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_NetIEEmulator)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_NETIEEMULATOR, bRegister, entries);
}

HRESULT CNetIEEmulator::FinalConstruct() {
    return CatchAtComBoundary("CNetIEEmulator::FinalConstruct", [&]() -> HRESULT {
        // The proxy lives as long as this object; every reference to it counts on this object.
        m_proxy.SetOwner(GetUnknown());
        // CComObjectNoLock keeps the sink from holding the module lock; its count starts at zero,
        // and the QueryInterface into m_spSink gives it the reference that FinalRelease drops.
        ATL::CComObjectNoLock<CBrowserEventSink>* sink = new (std::nothrow) ATL::CComObjectNoLock<CBrowserEventSink>();
        if (!sink) return E_OUTOFMEMORY;
        return sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_spSink));
    });
}

void CNetIEEmulator::FinalRelease() {
    // Order matters: the sink is unadvised while the proxy still holds the browser, Quit is called
    // only when CloseIEOnLaunch asked for it, and the proxy is detached in either case.
    if (m_proxy.IsAttached()) {
        DisconnectEventSink();
        if (m_bCloseIEOnLaunch)
            RzUtilsLog(kTrace, "CNetIEEmulator destructor calling Quit(), IE Process ID = %lu, HWND 0x%08lx",
                       m_dwIEProcessId, HandleText(m_hwndIE));
        LetBrowserGo(m_bCloseIEOnLaunch);
    }
    // The site and the sink go last, after the browser can no longer reach the sink.
    m_spUnkSite.Release();
    m_spSink.Release();
}

// Test flag 0x08 makes created browsers visible; without it they start hidden.
bool CNetIEEmulator::ShowFlagSet() { return RzUtilsIsTestFlagSet(0x08); }

void CNetIEEmulator::ConnectEventSink() {
    // Does nothing unless attached, not yet advised (cookie 0) and logging is on, so a second call
    // advises nothing more.
    if (!m_proxy.IsAttached() || m_dwEventCookie != 0 || !IsLoggingEnabledA()) return;
    ATL::CComQIPtr<IConnectionPointContainer> container(m_proxy.Browser());
    ATL::CComPtr<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) || !point) return;
    DWORD cookie = 0;
    // The cookie is kept only on success, so DisconnectEventSink can tell whether there is a
    // connection to undo.
    if (SUCCEEDED(point->Advise(m_spSink, &cookie))) m_dwEventCookie = cookie;
}

// Whenever a connection was made, it is undone, whatever the log level is now.
void CNetIEEmulator::DisconnectEventSink() {
    if (!m_proxy.IsAttached() || m_dwEventCookie == 0) return;
    ATL::CComQIPtr<IConnectionPointContainer> container(m_proxy.Browser());
    ATL::CComPtr<IConnectionPoint> point;
    if (container && SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) && point)
        point->Unadvise(m_dwEventCookie);
    // Cleared even when the connection point can no longer be found, so a later ConnectEventSink
    // may advise again.
    m_dwEventCookie = 0;
}

void CNetIEEmulator::LetBrowserGo(bool bQuit) {
    if (bQuit && m_proxy.IsAttached()) m_proxy.Browser()->Quit();
    // Detach runs whether or not Quit did, leaving the proxy free for a new CreateBrowser or
    // AttachBrowser.
    m_proxy.Detach();
}

HRESULT CNetIEEmulator::CreateBrowser(VARIANT_BOOL boolForceNewProcess) {
    return CatchAtComBoundary("CNetIEEmulator::CreateBrowser", [&]() -> HRESULT {
        // A VARIANT_BOOL true is -1, so the logs show -1 or 0; any nonzero value takes the
        // new-process path.
        const int flag = boolForceNewProcess;
        RzUtilsLog(kTrace, "%s(%d)", kCreateBrowser, flag);
        if (m_proxy.IsAttached()) return E_UNEXPECTED;
        const bool bShow = ShowFlagSet();
        ATL::CComPtr<IUnknown> browser;
        HRESULT hr = S_OK;
        // New process: IELaunchURL on Vista or later, CreateProcess of the browser executable when
        // that is not tried or fails, then the process's IEFrame window and the browser of its
        // document.
        if (flag) {
            PROCESS_INFORMATION pi = {};
            bool launched = false;
            if (_AtlModule.IsVista()) {
                IELAUNCHURLINFO info = {sizeof(IELAUNCHURLINFO), 0, 0};
                hr = CallIELaunchURL(kBlankPageURL, &pi, &info);
                if (SUCCEEDED(hr)) {
                    launched = true;
                    // Protected Mode is recorded only for IELaunchURL launches; Navigate uses it
                    // to relaunch outside Protected Mode for URLs the protected browser cannot
                    // open.
                    m_bProtectedMode = CallIEIsProtectedModeURL(kBlankPageURL) == S_OK;
                    RzUtilsLog(kTrace, "%s IELaunchURL() created IE process %lu", kCreateBrowser, pi.dwProcessId);
                } else {
                    RzUtilsLog(kError, "%s IELaunchURL() failed, hr=0x%08lx", kCreateBrowser, static_cast<unsigned long>(hr));
                }
            }
            if (!launched) {
                CStringA path = GetIEPath();
                // A path with a space is quoted on the command line, while lpApplicationName gets
                // it bare; the blank page follows after one space.
                CStringA commandLine = path.Find(' ') >= 0 ? "\"" + path + "\"" : path;
                commandLine += " ";
                commandLine += CStringA(kBlankPageURL);
                STARTUPINFOA si = {};
                si.cb = sizeof(si);
                si.dwFlags = STARTF_USESHOWWINDOW;
                si.wShowWindow = static_cast<WORD>(bShow ? SW_SHOW : SW_HIDE);
                // The browser inherits none of the caller's handles.
                if (!CreateProcessA(path, commandLine.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
                    DWORD error = RzUtilsLogError(GetLastError(), kError, "%s CreateProcess(\"%s\" %s)", kCreateBrowser,
                                                  path.GetString(), commandLine.GetString());
                    // A zero error code from the logger still gives a failure, E_FAIL.
                    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
                }
                RzUtilsLog(kTrace, "%s CreateProcess() created IE process %lu", kCreateBrowser, pi.dwProcessId);
            }
            // Both handles are closed when the lambda returns, on every path below, whichever
            // launch filled pi.
            CScopedHandle process(pi.hProcess), thread(pi.hThread);
            // With m_bSearchIETabs, a frame of another process is accepted when its tabs belong to
            // the launched one.
            m_hwndIE = FindProcessBrowserFrame(pi.hProcess, pi.dwProcessId, m_bSearchIETabs);
            if (!m_hwndIE) {
                RzUtilsLog(kError, "%s enumeration failed to find IE window", kCreateBrowser);
                return E_FAIL;
            }
            // The owner of the window found, which differs from the launched process when the
            // frame was matched through its tabs.
            m_dwIEProcessId = ProcessOfWindow(m_hwndIE);
            RzUtilsLog(kTrace, "%s attached to HWND 0x%08lx", kCreateBrowser, HandleText(m_hwndIE));
            // Up to 120 lookups, each after an input-idle wait of up to 5 s, with 250 ms between
            // misses; hr keeps the last lookup's result.
            for (int attempt = 0; attempt < 120; ++attempt) {
                browser.Release();
                hr = TakeWindowBrowser(pi.hProcess, 5000, m_hwndIE, &browser);
                if (browser) break;
                Sleep(250);
            }
        } else {
            CLSID clsid;
            hr = CLSIDFromProgID(L"InternetExplorer.Application", &clsid);
            if (SUCCEEDED(hr)) {
                DWORD context = CLSCTX_ALL | (_AtlModule.IsVista() ? CLSCTX_ENABLE_CLOAKING : 0);
                hr = CoCreateInstance(clsid, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(&browser));
            }
            if (FAILED(hr)) {
                RzUtilsLog(kError, "%s(%d) failed to create InternetExplorer.Application, hr=0x%08lx", kCreateBrowser, 0,
                           static_cast<unsigned long>(hr));
            } else {
                ATL::CComQIPtr<IWebBrowser2> created(browser);
                // m_hwndIE keeps any earlier value when the new browser gives no window.
                if (HWND hwnd = BrowserWindow(created)) m_hwndIE = hwnd;
            }
        }
        // Without a browser nothing is attached, and hr from the last step is returned.
        if (browser) {
            hr = m_proxy.AttachToIE(browser);
            if (FAILED(hr)) {
                RzUtilsLog(kError, "%s(%d) AttachToIE failed, hr=0x%08lx", kCreateBrowser, flag, static_cast<unsigned long>(hr));
            } else {
                ConnectEventSink();
                // Visibility follows test flag 0x08 on both paths; RegisterAsBrowser is set only
                // for the COM-created browser.
                m_proxy.Browser()->put_Visible(bShow ? VARIANT_TRUE : VARIANT_FALSE);
                if (!flag) m_proxy.Browser()->put_RegisterAsBrowser(VARIANT_TRUE);
            }
        }
        if (m_hwndIE) {
            m_dwIEProcessId = ProcessOfWindow(m_hwndIE);
            // Runs whenever a window is known, even when attaching failed; it is given the thread
            // id of the browser window, not the process id.
            DeletePDFCapture(GetWindowThreadProcessId(m_hwndIE, nullptr));
        }
        return hr;
    });
}

HRESULT CNetIEEmulator::CreateBrowserAtURL(BSTR bstrURL) {
    return CatchAtComBoundary("CNetIEEmulator::CreateBrowserAtURL", [&]() -> HRESULT {
        RzUtilsLog(kTrace, "%s(%s)", kCreateBrowserAtURL, LoggedUrlOf(bstrURL).GetString());
        if (m_proxy.IsAttached()) return E_UNEXPECTED;
        CStringA ansiURL;
        // A URL that cannot be converted to the thread's ANSI text is refused before anything is
        // launched.
        if (!ToThreadAnsi(bstrURL, &ansiURL)) return E_INVALIDARG;
        PROCESS_INFORMATION pi = {};
        IELAUNCHURLINFO info = {sizeof(IELAUNCHURLINFO), 0, 0};
        // A null BSTR is passed on as an empty string.
        HRESULT hr = CallIELaunchURL(bstrURL ? bstrURL : L"", &pi, &info);
        if (FAILED(hr)) {
            RzUtilsLog(kError, "%s IELaunchURL(%s) failed, hr=0x%08lx", kCreateBrowserAtURL,
                       LoggedUrlOf(bstrURL).GetString(), static_cast<unsigned long>(hr));
            // pi is zeroed so the scoped handles below close nothing; m_hwndIE keeps whatever
            // value it had, which the lookup below then uses.
            pi = PROCESS_INFORMATION();
        } else {
            RzUtilsLog(kTrace, "%s(%s) IELaunchURL created IE process %lu", kCreateBrowserAtURL,
                       LoggedUrlOf(bstrURL).GetString(), pi.dwProcessId);
            m_bProtectedMode = CallIEIsProtectedModeURL(bstrURL ? bstrURL : L"") == S_OK;
            m_hwndIE = FindProcessBrowserFrame(pi.hProcess, pi.dwProcessId, m_bSearchIETabs);
        }
        CScopedHandle process(pi.hProcess), thread(pi.hThread);
        ATL::CComPtr<IUnknown> browser;
        if (m_hwndIE) {
            m_dwIEProcessId = ProcessOfWindow(m_hwndIE);
            RzUtilsLog(kTrace, "%s attached to HWND 0x%08lx", kCreateBrowserAtURL, HandleText(m_hwndIE));
            // Up to 60 s for input idle first, then up to 100 lookups, each waiting on the process
            // again, with 250 ms sleeps between misses.
            if (pi.hProcess) WaitForInputIdle(pi.hProcess, 60000);
            for (int attempt = 0; attempt < 100; ++attempt) {
                browser.Release();
                TakeWindowBrowser(pi.hProcess, 60000, m_hwndIE, &browser);
                if (browser) break;
                Sleep(250);
            }
        }
        // Any path without a browser, a failed launch included, returns E_OUTOFMEMORY.
        if (!browser) return E_OUTOFMEMORY;
        hr = m_proxy.AttachToIE(browser);
        // Browsers of this path are always hidden, whatever test flag 0x08 says.
        if (m_proxy.IsAttached()) {
            m_proxy.Browser()->put_Visible(VARIANT_FALSE);
            ConnectEventSink();
        }
        return hr;
    });
}

HRESULT CNetIEEmulator::AttachBrowser(VARIANT varHandleOrItf) {
    return CatchAtComBoundary("CNetIEEmulator::AttachBrowser", [&]() -> HRESULT {
        if (m_proxy.IsAttached()) return E_UNEXPECTED;
        const VARIANT* arg = DerefVariant(&varHandleOrItf);
        ATL::CComPtr<IUnknown> browser;
        HRESULT hr = E_INVALIDARG;
        const VARTYPE type = arg ? V_VT(arg) : static_cast<VARTYPE>(VT_EMPTY);
        // Interface pointers, plain or by reference, may be a browser, an HTML window or a
        // document, as BrowserOfObject resolves them.
        if (type == VT_DISPATCH || type == VT_UNKNOWN || type == (VT_BYREF | VT_DISPATCH) ||
            type == (VT_BYREF | VT_UNKNOWN)) {
            IUnknown* object = VariantObject(arg);
            if (!object) return E_INVALIDARG;
            hr = BrowserOfObject(object, &browser);
            if (!browser) return FAILED(hr) ? hr : E_INVALIDARG;
        } else if (type == VT_I4 || type == VT_UI4 || type == (VT_BYREF | VT_I4) || type == (VT_BYREF | VT_UI4)) {
            // An integer, plain or by reference, is taken as a window handle.
            HWND hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(VariantLong(arg)));
            hr = GetBrowserFromWindowHandle(hwnd, &browser);
            // A lookup that succeeds without a browser still fails: E_FAIL here, E_INVALIDARG for
            // objects above.
            if (!browser) return FAILED(hr) ? hr : E_FAIL;
        } else {
            return E_INVALIDARG;
        }
        return AttachFound(browser);
    });
}

HRESULT CNetIEEmulator::AttachFound(IUnknown* pBrowser) {
    ATL::CComQIPtr<IWebBrowser2> browser(pBrowser);
    // m_hwndIE keeps its earlier value when the browser gives no window, and the process id is
    // then read from that value.
    if (HWND hwnd = BrowserWindow(browser)) m_hwndIE = hwnd;
    // The process that shows the browser, not the caller's.
    m_dwIEProcessId = ProcessOfWindow(m_hwndIE);
    HRESULT hr = m_proxy.AttachToIE(pBrowser);
    if (SUCCEEDED(hr)) ConnectEventSink();
    return hr;
}

HRESULT CNetIEEmulator::ObtainBrowserObject(IUnknown** ppUnkWB2) {
    if (!ppUnkWB2) return E_POINTER;
    // Hands out the proxy, not the raw browser; its references count on this object (see
    // FinalConstruct).
    return m_proxy.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnkWB2));
}

HRESULT CNetIEEmulator::HTTPPost(BSTR url, BSTR postargs, long timeout, BSTR* outbuffer) {
    return CatchAtComBoundary("CNetIEEmulator::HTTPPost", [&]() -> HRESULT {
        CStringA args;
        if (!ToThreadAnsi(postargs, &args)) {
            // The out value is cleared here as well, since Navigate is never reached.
            if (outbuffer) *outbuffer = nullptr;
            return E_INVALIDARG;
        }
        // The encoded body decides the verb: an empty one makes Navigate send a GET.
        return Navigate(url, EncodePostBody(args), timeout, outbuffer);
    });
}

HRESULT CNetIEEmulator::HTTPGet(BSTR url, long timeout, BSTR* outbuffer) {
    return CatchAtComBoundary("CNetIEEmulator::HTTPGet", [&]() -> HRESULT {
        return Navigate(url, CStringA(), timeout, outbuffer);
    });
}

HRESULT CNetIEEmulator::Navigate(BSTR url, const CStringA& body, long timeout, BSTR* outbuffer) {
    if (!outbuffer) return E_POINTER;
    *outbuffer = nullptr;
    CStringA ansiURL;
    if (!ToThreadAnsi(url, &ansiURL)) return E_INVALIDARG;
    const bool bPost = !body.IsEmpty();
    const char* name = bPost ? kHTTPPost : kHTTPGet;
    RzUtilsLog(kTrace, "%s(%s), IE HWND=0x%08lx", name, LoggedUrlOf(url).GetString(), HandleText(m_hwndIE));

    ATL::CComVariant postData;
    // A GET passes the shared empty VARIANT for headers; a POST passes the module's shared header
    // VARIANT, which the module owns and frees at detach.
    VARIANT* headers = _AtlModule.EmptyVariant();
    if (bPost) {
        headers = _AtlModule.PostHeaderVariant();
        if (!headers) return E_OUTOFMEMORY;
        // The body goes as a one-dimensional byte SAFEARRAY without a terminating zero; postData's
        // destructor frees it.
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(body.GetLength()));
        if (!bytes) return E_OUTOFMEMORY;
        memcpy(bytes->pvData, body.GetString(), static_cast<size_t>(body.GetLength()));
        V_VT(&postData) = VT_ARRAY | VT_UI1;
        V_ARRAY(&postData) = bytes;
    }

    HRESULT hr = S_OK;
    // Only a browser launched in Protected Mode is checked; the flag is cleared after the
    // relaunch, so later calls use the new browser without checking.
    if (m_bProtectedMode && CallIEIsProtectedModeURL(url ? url : L"") != S_OK) {
        // The protected browser cannot open the URL: a browser outside Protected Mode is started
        // at it, and navigated once more (with the body of a POST).
        if (m_proxy.IsAttached()) {
            DisconnectEventSink();
            LetBrowserGo(m_bCloseIEOnLaunch);
        }
        // Runs through its own boundary wrapper, and its failure is returned only when no browser
        // is attached afterwards.
        hr = CreateBrowserAtURL(url);
        m_bProtectedMode = false;
    }
    if (!m_proxy.IsAttached()) return FAILED(hr) ? hr : E_UNEXPECTED;
    hr = NavigateAttached(name, url, bPost ? static_cast<VARIANT*>(&postData) : _AtlModule.EmptyVariant(), headers);

    // Waits in 250 ms steps while the timeout lasts: a timeout of 1000 allows at most 4 sleeps,
    // and 0 or less reads the page at once.
    for (long remaining = timeout; m_proxy.IsAttached() && !IsBrowserIdle() && remaining > 0; remaining -= 250)
        Sleep(250);
    RzUtilsLog(kTrace, "%s returning page content", name);
    // The page is read whether or not the wait ended in idle, and the navigation's hr is returned
    // even when nothing could be read.
    ReadFrameBuffer(nullptr, outbuffer);
    return hr;
}

HRESULT CNetIEEmulator::NavigateAttached(const char* pszName, BSTR url, VARIANT* pBody, VARIANT* pHeaders) {
    // Precondition: the proxy is attached, since Browser() is used without a check; the ready
    // state read after Navigate is only logged.
    IWebBrowser2* browser = m_proxy.Browser();
    HRESULT hr = browser->Navigate(url, _AtlModule.EmptyVariant(), _AtlModule.EmptyVariant(), pBody, pHeaders);
    READYSTATE state = READYSTATE_UNINITIALIZED;
    browser->get_ReadyState(&state);
    RzUtilsLog(kTrace, "%s Navigate(%s), hr=0x%08lx, RS=%d", pszName, LoggedUrlOf(url).GetString(),
               static_cast<unsigned long>(hr), static_cast<int>(state));
    return hr;
}

bool CNetIEEmulator::IsBrowserIdle() {
    IWebBrowser2* browser = m_proxy.Browser();
    // No browser counts as idle, so wait loops end when the proxy detaches; a ready browser
    // without an HTML document is idle too.
    if (!browser) return true;
    if (!IsBrowserReady(browser)) return false;
    ATL::CComPtr<IDispatch> disp;
    if (FAILED(browser->get_Document(&disp)) || !disp) return true;
    ATL::CComQIPtr<IHTMLDocument2> doc(disp);
    return !doc || IsDocumentComplete(doc);
}

void CNetIEEmulator::ReadFrameBuffer(const VARIANT* pFrameID, BSTR* pbstrSource) {
    *pbstrSource = nullptr;
    ATL::CComPtr<IHTMLDocument2> doc;
    GetFrameDocument(nullptr, &doc);
    if (!doc) return;
    ATL::CComPtr<IHTMLDocument2> frameDoc;
    // A frame that cannot be found falls back to the top document's source.
    if (IsFrameSelector(pFrameID)) GetFrameDocumentById(doc, pFrameID, &frameDoc);
    ReadPageSource(frameDoc ? frameDoc.p : doc.p, pbstrSource);
}

void CNetIEEmulator::GetFrameDocument(const VARIANT* pFrameID, IHTMLDocument2** ppDoc) {
    *ppDoc = nullptr;
    IWebBrowser2* browser = m_proxy.Browser();
    if (!browser) return;
    ATL::CComPtr<IDispatch> disp;
    if (FAILED(browser->get_Document(&disp)) || !disp) return;
    ATL::CComQIPtr<IHTMLDocument2> doc(disp);
    if (!doc) return;
    // Without a selector the top document is returned; with one, whatever GetFrameDocumentById
    // finds, possibly null.
    if (!IsFrameSelector(pFrameID)) {
        *ppDoc = doc.Detach();
        return;
    }
    GetFrameDocumentById(doc, pFrameID, ppDoc);
}

HRESULT CNetIEEmulator::CloseIEOnLaunch(VARIANT_BOOL boolCloseOnLaunch) {
    SetFlag(&m_bCloseIEOnLaunch, boolCloseOnLaunch);
    return S_OK;
}

HRESULT CNetIEEmulator::WaitForBrowser(VARIANT varFrameID, long timeout, BSTR* outbuffer) {
    return CatchAtComBoundary("CNetIEEmulator::WaitForBrowser", [&]() -> HRESULT {
        if (!outbuffer) return E_POINTER;
        *outbuffer = nullptr;
        if (!m_proxy.IsAttached()) return E_UNEXPECTED;
        long remaining = timeout;
        // The do-while checks readiness at least once, even for a timeout of 0 or less; a timeout
        // of 1000 gives 5 checks 200 ms apart.
        do {
            // Only Busy and ReadyState are checked here, not the frame completion that
            // IsBrowserIdle also waits for.
            if (IsBrowserReady(m_proxy.Browser())) {
                ReadFrameBuffer(&varFrameID, outbuffer);
                return S_OK;
            }
            Sleep(200);
            remaining -= 200;
        } while (remaining > 0);
        *outbuffer = SysAllocString(L"");
        return S_OK;
    });
}

HRESULT CNetIEEmulator::BrowserIdle(long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::BrowserIdle", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = IsBrowserIdle() ? 1 : 0;
        return S_OK;
    });
}

HRESULT CNetIEEmulator::IsURLProtectedMode(BSTR bstrURL, VARIANT_BOOL* pboolURLIsProtectedMode) {
    return CatchAtComBoundary("CNetIEEmulator::IsURLProtectedMode", [&]() -> HRESULT {
        if (!pboolURLIsProtectedMode) return E_POINTER;
        bool bProtected = false;
        // A null or empty URL asks about the calling process instead of a URL, and both S_OK and
        // the returned flag are needed for true.
        if (!bstrURL || SysStringLen(bstrURL) == 0) {
            BOOL bProcess = FALSE;
            bProtected = CallIEIsProtectedModeProcess(&bProcess) == S_OK && bProcess;
        } else {
            bProtected = CallIEIsProtectedModeURL(bstrURL) == S_OK;
        }
        *pboolURLIsProtectedMode = bProtected ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CNetIEEmulator::get_Visible(VARIANT_BOOL* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_TRUE;
    VARIANT_BOOL visible = VARIANT_TRUE;
    if (m_proxy.IsAttached() && SUCCEEDED(m_proxy.Browser()->get_Visible(&visible))) *pVal = visible;
    return S_OK;
}

HRESULT CNetIEEmulator::put_Visible(VARIANT_BOOL newVal) {
    // Ignored while detached, still S_OK.
    if (m_proxy.IsAttached()) m_proxy.Browser()->put_Visible(newVal);
    return S_OK;
}

HRESULT CNetIEEmulator::GetFlag(bool member, VARIANT_BOOL* pVal) noexcept {
    if (!pVal) return E_POINTER;
    *pVal = member ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Of these three flags, only m_bSearchIETabs is passed on in this file, to
// FindProcessBrowserFrame.
HRESULT CNetIEEmulator::get_SearchAllProcesses(VARIANT_BOOL* pVal) { return GetFlag(m_bSearchAllProcesses, pVal); }
HRESULT CNetIEEmulator::put_SearchAllProcesses(VARIANT_BOOL newVal) {
    SetFlag(&m_bSearchAllProcesses, newVal);
    return S_OK;
}
HRESULT CNetIEEmulator::get_FindByStart(VARIANT_BOOL* pVal) { return GetFlag(m_bFindByStart, pVal); }
HRESULT CNetIEEmulator::put_FindByStart(VARIANT_BOOL newVal) {
    SetFlag(&m_bFindByStart, newVal);
    return S_OK;
}
HRESULT CNetIEEmulator::get_SearchIETabs(VARIANT_BOOL* pVal) { return GetFlag(m_bSearchIETabs, pVal); }
HRESULT CNetIEEmulator::put_SearchIETabs(VARIANT_BOOL newVal) {
    SetFlag(&m_bSearchIETabs, newVal);
    return S_OK;
}

// Enters the class in ATL's object map, so class-object requests and registration of the DLL find
// it.
OBJECT_ENTRY_AUTO(CLSID_NetIEEmulator, CNetIEEmulator)
