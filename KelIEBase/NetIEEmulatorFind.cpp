// CNetIEEmulator: finding windows, tabs, documents, frames and browsers.
#include "NetIEEmulator.h"

#include <exdisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "AnsiText.h"
#include "CatchAtBoundary.h"
#include "IELookups.h"
#include "PageSource.h"
#include "VariantArgs.h"

namespace {

// The long goes through LONG_PTR, so on 64-bit builds it is sign-extended into the handle's width.
HWND HandleFromLong(long value) { return reinterpret_cast<HWND>(static_cast<LONG_PTR>(value)); }

// A null object is not an error: the caller has already cleared *ppOut, so "nothing found" comes
// back as S_OK with a null result.
template <class T>
HRESULT HandOut(T* object, IUnknown** ppOut) {
    if (!object) return S_OK;
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppOut));
}

// The top-level "IEFrame" windows, in FindWindowEx order.
template <class Visit>
void ForEachIEFrame(Visit visit) {
    // The walk stops as soon as visit returns false. Each handle's class is checked again before
    // it is visited.
    for (HWND frame = FindWindowExA(nullptr, nullptr, kIEFrameClass, nullptr); frame;
         frame = FindWindowExA(nullptr, frame, kIEFrameClass, nullptr)) {
        if (IsWindowOfClass(frame, kIEFrameClass) && !visit(frame)) return;
    }
}

// EnumChildWindows visits all descendants, not only direct children, so every server window under
// a frame (for example, one for each tab) is gathered.
BOOL CALLBACK CollectIEServer(HWND hwnd, LPARAM lParam) {
    return CatchAtBoundary<BOOL>("CollectIEServer", FALSE, FALSE, [&] {
        if (IsWindowOfClass(hwnd, kIEServerClass)) reinterpret_cast<std::basic_string<HWND>*>(lParam)->push_back(hwnd);
        return TRUE;
    });
}

}  // namespace

// EnumWindows passes only the this pointer to MatchTitle, so the pattern, the process filter and
// the result travel through members. A filter of 0 means no filter, so when no IE process id is
// known, every process's windows are searched even without SearchAllProcesses.
HWND CNetIEEmulator::FindWindowByTitle(const CStringA& title) {
    m_strTitlePattern = title;
    m_strTitlePattern.MakeLower();
    m_hwndFound = nullptr;
    m_dwProcessFilter = m_bSearchAllProcesses ? 0 : m_dwIEProcessId;
    EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(this));
    return m_hwndFound;
}

// Returning TRUE moves on to the next window and FALSE stops at the first match. Example: pattern
// "mail" and title "Inbox - Mail" give Find == 8, which matches normally but is skipped with
// FindByStart. Windows with an empty title never match, and titles are read to at most 1023
// characters. An empty pattern matches the first window that has a title.
BOOL CALLBACK CNetIEEmulator::MatchTitle(HWND hwnd, LPARAM lParam) {
    auto* self = reinterpret_cast<CNetIEEmulator*>(lParam);
    return CatchAtBoundary<BOOL>("CNetIEEmulator::MatchTitle", FALSE, FALSE, [&]() -> BOOL {
        if (self->m_dwProcessFilter != 0) {
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid != self->m_dwProcessFilter) return TRUE;
        }
        char text[1024] = {};
        if (GetWindowTextA(hwnd, text, sizeof(text)) <= 0) return TRUE;
        CStringA title(text);
        title.MakeLower();
        const int at = title.Find(self->m_strTitlePattern);
        if (self->m_bFindByStart ? at != 0 : at < 0) return TRUE;
        self->m_hwndFound = hwnd;
        self->m_strTitlePattern.Empty();
        return FALSE;
    });
}

// Only the search text is lowered here; how the page is compared is left to DocumentContainsText.
// The first server document of the first IE frame that contains the text wins. Not finding it is
// reported as E_INVALIDARG, unlike the other lookups, which return S_OK with null.
HRESULT CNetIEEmulator::GetDocByContents(BSTR bstrSearchText, IUnknown** ppUnkHD2) {
    return CatchAtComBoundary("CNetIEEmulator::GetDocByContents", [&]() -> HRESULT {
        if (!ppUnkHD2) return E_POINTER;
        *ppUnkHD2 = nullptr;
        if (!bstrSearchText || SysStringLen(bstrSearchText) == 0) return E_INVALIDARG;
        ATL::CComBSTR text(bstrSearchText);
        CharLowerBuffW(text, text.Length());
        ATL::CComPtr<IHTMLDocument2> found;
        ForEachIEFrame([&](HWND frame) {
            std::basic_string<HWND> servers;
            EnumChildWindows(frame, CollectIEServer, reinterpret_cast<LPARAM>(&servers));
            for (HWND server : servers) {
                ATL::CComPtr<IHTMLDocument2> doc;
                if (FAILED(IEServerToHTMLDoc2(server, &doc)) || !doc) continue;
                DocumentContainsText(doc, text, &found);
                if (found) return false;
            }
            return true;
        });
        if (!found) return E_INVALIDARG;
        return HandOut(found.p, ppUnkHD2);
    });
}

// The HRESULT of BrowserOfObject is returned even when the tab window cannot be had, leaving
// *plHWND at 0. The tab is the window of the shell browser service that the browser provides.
HRESULT CNetIEEmulator::GetTabHWND(VARIANT varDocWndBrowser, long* plHWND) {
    return CatchAtComBoundary("CNetIEEmulator::GetTabHWND", [&]() -> HRESULT {
        if (!plHWND) return E_POINTER;
        *plHWND = 0;
        ATL::CComPtr<IUnknown> browser;
        HRESULT hr = BrowserOfObject(VariantObject(&varDocWndBrowser), &browser);
        ATL::CComQIPtr<IServiceProvider> provider(browser);
        ATL::CComPtr<IOleWindow> tab;
        HWND hwnd = nullptr;
        if (provider && SUCCEEDED(provider->QueryService(SID_SShellBrowser, IID_IOleWindow, reinterpret_cast<void**>(&tab))) &&
            tab && SUCCEEDED(tab->GetWindow(&hwnd)))
            *plHWND = static_cast<long>(reinterpret_cast<LONG_PTR>(hwnd));
        return hr;
    });
}

// The object may be a window, a document or a browser, tested in that order. Any of them is
// reduced to an HTML window, whose top-level browser service then yields the top IWebBrowser2,
// even from inside a frame. An object of none of these kinds gives E_INVALIDARG.
HRESULT CNetIEEmulator::GetTopBrowser(VARIANT varDocWndBrowser, IUnknown** ppUnkWB2) {
    return CatchAtComBoundary("CNetIEEmulator::GetTopBrowser", [&]() -> HRESULT {
        if (!ppUnkWB2) return E_POINTER;
        *ppUnkWB2 = nullptr;
        IUnknown* object = VariantObject(&varDocWndBrowser);
        if (!object) return E_INVALIDARG;
        ATL::CComPtr<IHTMLWindow2> window;
        HRESULT hr = E_INVALIDARG;
        if (ATL::CComQIPtr<IHTMLWindow2> asWindow = object) {
            window = asWindow;
            hr = S_OK;
        } else if (ATL::CComQIPtr<IHTMLDocument2> asDocument = object) {
            hr = asDocument->get_parentWindow(&window);
        } else if (ATL::CComQIPtr<IWebBrowser2> asBrowser = object) {
            ATL::CComPtr<IDispatch> disp;
            hr = asBrowser->get_Document(&disp);
            ATL::CComQIPtr<IHTMLDocument2> doc(disp);
            if (SUCCEEDED(hr)) hr = doc ? doc->get_parentWindow(&window) : E_NOINTERFACE;
        }
        // A success with a null window is turned into E_FAIL, so the caller never sees S_OK
        // without a result.
        if (FAILED(hr) || !window) return FAILED(hr) ? hr : E_FAIL;
        ATL::CComQIPtr<IServiceProvider> provider(window);
        if (!provider) return E_NOINTERFACE;
        ATL::CComPtr<IServiceProvider> top;
        hr = provider->QueryService(SID_STopLevelBrowser, IID_IServiceProvider, reinterpret_cast<void**>(&top));
        if (FAILED(hr) || !top) return FAILED(hr) ? hr : E_FAIL;
        return top->QueryService(SID_SWebBrowserApp, IID_IUnknown, reinterpret_cast<void**>(ppUnkWB2));
    });
}

// The search is a case-sensitive byte search of the thread-ANSI text in each IE frame's page
// source, frames included. Unconvertible or empty text gives S_OK with null. A frame whose browser
// cannot be had does not stop the walk, so a later frame can still supply the result.
HRESULT CNetIEEmulator::GetBOByContents(BSTR bstrSearchString, IUnknown** pUnkOut) {
    return CatchAtComBoundary("CNetIEEmulator::GetBOByContents", [&]() -> HRESULT {
        if (!pUnkOut) return E_POINTER;
        *pUnkOut = nullptr;
        CStringA text;
        if (!ToThreadAnsi(bstrSearchString, &text) || text.IsEmpty()) return S_OK;
        const std::string needle(text.GetString(), static_cast<size_t>(text.GetLength()));
        ForEachIEFrame([&](HWND frame) {
            ATL::CComPtr<IHTMLDocument2> doc;
            if (FAILED(GetDocumentFromWindow(frame, &doc)) || !doc) return true;
            std::string source;
            AppendPageSourceWithFrames(doc, &source);
            if (source.find(needle) == std::string::npos) return true;
            return FAILED(GetBrowserFromDocument(doc, pUnkOut)) || !*pUnkOut;
        });
        return S_OK;
    });
}

// Going through FindWindowByTitle, the FindByStart and SearchAllProcesses settings apply. The
// result of GetBrowserFromWindowHandle is not checked, so a window without a browser still gives
// S_OK with null.
HRESULT CNetIEEmulator::GetBOByTitle(BSTR title, IUnknown** bo) {
    return CatchAtComBoundary("CNetIEEmulator::GetBOByTitle", [&]() -> HRESULT {
        if (!bo) return E_POINTER;
        *bo = nullptr;
        if (!title) return S_OK;
        CStringA pattern;
        if (!ToThreadAnsi(title, &pattern)) return E_INVALIDARG;
        if (HWND hwnd = FindWindowByTitle(pattern)) GetBrowserFromWindowHandle(hwnd, bo);
        return S_OK;
    });
}

HRESULT CNetIEEmulator::GetBOByDocument(IUnknown* pdoc2, IUnknown** bo) {
    return CatchAtComBoundary("CNetIEEmulator::GetBOByDocument", [&]() -> HRESULT {
        if (!bo) return E_POINTER;
        *bo = nullptr;
        ATL::CComQIPtr<IHTMLDocument2> doc(pdoc2);
        if (!doc) return S_OK;
        return GetBrowserFromDocument(doc, bo);
    });
}

// An empty title selects the attached browser's document instead of searching windows. When no
// window matches, or nothing is attached, hr keeps E_UNEXPECTED and is returned with a null
// result.
HRESULT CNetIEEmulator::GetDocByTitle(BSTR title, VARIANT varFrameID, IUnknown** ppUnkHD2) {
    return CatchAtComBoundary("CNetIEEmulator::GetDocByTitle", [&]() -> HRESULT {
        if (!ppUnkHD2) return E_POINTER;
        *ppUnkHD2 = nullptr;
        CStringA pattern;
        if (!ToThreadAnsi(title, &pattern)) return E_INVALIDARG;
        HRESULT hr = E_UNEXPECTED;
        ATL::CComPtr<IHTMLDocument2> doc;
        if (!pattern.IsEmpty()) {
            if (HWND hwnd = FindWindowByTitle(pattern)) hr = GetDocumentFromWindow(hwnd, &doc);
        } else if (m_proxy.IsAttached()) {
            ATL::CComPtr<IDispatch> disp;
            hr = m_proxy.Browser()->get_Document(&disp);
            if (SUCCEEDED(hr)) {
                doc = ATL::CComQIPtr<IHTMLDocument2>(disp);
                if (!doc) hr = E_NOINTERFACE;
            }
        }
        if (!doc) return hr;
        // With a frame selector, the HRESULT of the frame lookup is returned even when the frame
        // document is handed out.
        if (!IsFrameSelector(&varFrameID)) return HandOut(doc.p, ppUnkHD2);
        ATL::CComPtr<IHTMLDocument2> frameDoc;
        hr = GetFrameDocumentById(doc, &varFrameID, &frameDoc);
        if (frameDoc) HandOut(frameDoc.p, ppUnkHD2);
        return hr;
    });
}

// The long is taken as a server window handle. Its document's parent window is returned, and a
// success with no window becomes E_FAIL.
HRESULT CNetIEEmulator::GetWindowByHandle(long hWnd, IUnknown** ppUnkHW2) {
    return CatchAtComBoundary("CNetIEEmulator::GetWindowByHandle", [&]() -> HRESULT {
        if (!ppUnkHW2) return E_POINTER;
        *ppUnkHW2 = nullptr;
        ATL::CComPtr<IHTMLDocument2> doc;
        HRESULT hr = GetDocumentFromWindow(HandleFromLong(hWnd), &doc);
        if (FAILED(hr)) return hr;
        ATL::CComPtr<IHTMLWindow2> window;
        hr = doc->get_parentWindow(&window);
        if (FAILED(hr)) return hr;
        return window ? HandOut(window.p, ppUnkHW2) : E_FAIL;
    });
}

HRESULT CNetIEEmulator::GetFrameDoc(IUnknown* pUnkContainerHD2, VARIANT varFrameID, IUnknown** ppUnkFrameHD2) {
    return CatchAtComBoundary("CNetIEEmulator::GetFrameDoc", [&]() -> HRESULT {
        if (!ppUnkFrameHD2) return E_POINTER;
        *ppUnkFrameHD2 = nullptr;
        ATL::CComQIPtr<IHTMLDocument2> container(pUnkContainerHD2);
        if (!container) return E_INVALIDARG;
        ATL::CComPtr<IHTMLDocument2> frameDoc;
        HRESULT hr = GetFrameDocumentById(container, &varFrameID, &frameDoc);
        if (frameDoc) return HandOut(frameDoc.p, ppUnkFrameHD2);
        // DISP_E_MEMBERNOTFOUND means no such frame; it is reported as an outcome (S_OK with
        // null), while other failures pass through.
        return hr == DISP_E_MEMBERNOTFOUND ? S_OK : hr;
    });
}
