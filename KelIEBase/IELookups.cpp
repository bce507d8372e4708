/*
 * Finds Internet Explorer windows and reaches their objects. Class-name tests and child-window
 * searches locate IEFrame windows of a process, or of a frame whose tabs run in that process, and
 * the Internet Explorer_Server window inside them. That window is asked for its document with the
 * registered HTML object message. Windows, documents and frames lead to their browser through the
 * service provider. Frame lookups fall back to a same-site path, and the text search walks a
 * document and its frames depth first.
 */
#include "IELookups.h"

#include <oleacc.h>
#include <shlguid.h>
#include <shobjidl.h>
#include <shlwapi.h>

#include <cwchar>

#include "KelIEBaseModule.h"
#include "RzUtils.h"
#include "VariantArgs.h"

const char kIEFrameClass[] = "IEFrame";
const char kFrameTabClass[] = "Frame Tab";
const char kTabWindowClass[] = "TabWindowClass";
const char kIEServerClass[] = "Internet Explorer_Server";

namespace {

const CorvLogLevel kError = 0x40;

DWORD ProcessOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// The first direct child of the class, or null.
HWND FirstChildOfClass(HWND parent, const char* pszClass) {
    // Only direct children are walked, in z-order. FindDescendantOfClass, in contrast, goes
    // through every level via EnumChildWindows.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowOfClass(child, pszClass)) return child;
    return nullptr;
}

struct DescendantSearch {
    const char* pszClass;
    DWORD pid;  // 0: any process
    HWND found;
};

BOOL CALLBACK FindDescendant(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<DescendantSearch*>(lParam);
    // Returning FALSE stops the enumeration at the first match. found stays null when nothing
    // matches.
    if (!IsWindowOfClass(hwnd, search->pszClass)) return TRUE;
    if (search->pid != 0 && ProcessOf(hwnd) != search->pid) return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND FindDescendantOfClass(HWND parent, const char* pszClass, DWORD pid) {
    DescendantSearch search = {pszClass, pid, nullptr};
    EnumChildWindows(parent, FindDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct FrameSearch {
    DWORD pid;
    bool bFollowTabs;
    HWND found;
};

BOOL CALLBACK FindFrame(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<FrameSearch*>(lParam);
    // Each top-level window is tested, and a match ends EnumWindows. MatchIEWindow may sleep
    // inside this callback while tabs appear.
    if (!MatchIEWindow(search->pid, kIEFrameClass, hwnd, search->bFollowTabs)) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The host name of a document's URL and its document.domain.
bool DocumentSite(IHTMLDocument2* pDoc, ATL::CComBSTR& host, ATL::CComBSTR& domain) {
    ATL::CComBSTR url;
    if (FAILED(pDoc->get_URL(&url)) || !url) return false;
    // The buffer holds 256 characters plus a terminator. A longer host makes UrlGetPartW fail, and
    // the document then counts as having no site.
    wchar_t buffer[257] = {};
    DWORD size = 256;
    if (FAILED(UrlGetPartW(url, buffer, &size, URL_PART_HOSTNAME, 0))) return false;
    host = buffer;
    return SUCCEEDED(pDoc->get_domain(&domain));
}

bool SameText(BSTR a, BSTR b) {
    // The comparison ignores case in the invariant locale and takes null as empty, so
    // "Example.com" equals "example.COM".
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a ? a : L"", -1, b ? b : L"", -1) == CSTR_EQUAL;
}

// The frame's document through the frame's own browser, when it is of the container's site.
HRESULT SameSiteFrameDocument(IHTMLDocument2* pContainer, IHTMLWindow2* pFrame, IHTMLDocument2** ppFrameDoc) {
    ATL::CComBSTR containerHost, containerDomain, frameHost, frameDomain;
    if (!DocumentSite(pContainer, containerHost, containerDomain)) return E_FAIL;
    ATL::CComQIPtr<IServiceProvider> provider(pFrame);
    ATL::CComPtr<IWebBrowser2> browser;
    if (!provider ||
        FAILED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) ||
        !browser)
        return E_FAIL;
    ATL::CComPtr<IDispatch> disp;
    if (FAILED(browser->get_Document(&disp)) || !disp) return E_FAIL;
    ATL::CComQIPtr<IHTMLDocument2> doc(disp);
    if (!doc || !DocumentSite(doc, frameHost, frameDomain)) return E_FAIL;
    // Both the URL host and document.domain must match the container's. Only then is the frame's
    // document handed out, with its reference.
    if (!SameText(containerHost, frameHost) || !SameText(containerDomain, frameDomain)) return E_FAIL;
    *ppFrameDoc = doc.Detach();
    return S_OK;
}

}  // namespace

bool IsWindowOfClass(HWND hwnd, const char* pszClass) {
    char name[64] = {};
    if (!GetClassNameA(hwnd, name, sizeof(name))) return false;
    // Names are read into 64 bytes and compared over at most 63, so a shorter class name is
    // matched exactly, not as a prefix.
    return strncmp(name, pszClass, 63) == 0;
}

bool MatchIEWindow(DWORD pid, const char* pszClass, HWND hwnd, bool bFollowTabs) {
    if (!IsWindowOfClass(hwnd, pszClass)) return false;
    // A pid of 0 accepts a window of the class from any process.
    if (pid == 0 || ProcessOf(hwnd) == pid) return true;
    if (!bFollowTabs) return false;
    // The tab windows may not exist yet, so this polls up to 60 times at 250 ms, about 15 s. It
    // gives up early once the window is destroyed.
    for (int pass = 0; pass < 60; ++pass) {
        HWND frameTab = FirstChildOfClass(hwnd, kFrameTabClass);
        HWND firstTab = frameTab ? FirstChildOfClass(frameTab, kTabWindowClass) : nullptr;
        // When the Frame Tab holds a tab window, only the first tab's process decides, even if a
        // later tab belongs to pid.
        if (firstTab) return ProcessOf(firstTab) == pid;
        // Without that structure, any TabWindowClass descendant of pid at any depth below the
        // frame is a match.
        if (FindDescendantOfClass(hwnd, kTabWindowClass, pid)) return true;
        if (!IsWindow(hwnd)) return false;
        Sleep(250);
    }
    return false;
}

HWND FindProcessBrowserFrame(HANDLE hProcess, DWORD pid, bool bSearchIETabs) {
    for (int pass = 0; pass < 120; ++pass) {
        // Each scan waits up to 5 s for the process to become idle. With 120 passes and 250 ms
        // sleeps, the search spends at least 30 s before logging failure.
        WaitForInputIdle(hProcess, 5000);
        FrameSearch search = {pid, bSearchIETabs, nullptr};
        EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(250);
    }
    RzUtilsLog(kError, "FindProcessBrowserFrame for process ID %lu did not find browser window", pid);
    return nullptr;
}

HRESULT IEServerToHTMLDoc2(HWND hwnd, IHTMLDocument2** ppDoc) {
    if (!ppDoc) return E_POINTER;
    *ppDoc = nullptr;
    static const char kName[] = "IEServerToHTMLDoc2";
    DWORD_PTR answer = 0;
    // The message is sent with a 1 s timeout and SMTO_ABORTIFHUNG, so a hung browser thread fails
    // the call instead of blocking the caller.
    if (!SendMessageTimeoutW(hwnd, _AtlModule.HtmlGetObjectMessage(), 0, 0, SMTO_ABORTIFHUNG, 1000, &answer)) {
        DWORD error = GetLastError();
        RzUtilsLogError(error, kError, "%s WM_HTML_GETOBJECT send", kName);
        // When GetLastError gives 0, E_FAIL keeps the result a failure, since
        // HRESULT_FROM_WIN32(0) is S_OK.
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    if (answer == 0) {
        RzUtilsLog(kError, "%s WM_HTML_GETOBJECT msg returned 0 result", kName);
        return E_FAIL;
    }
    // ObjectFromLresult turns the message's answer into an IHTMLDocument2 reference for this
    // caller.
    HRESULT hr = ObjectFromLresult(static_cast<LRESULT>(answer), IID_IHTMLDocument2, 0, reinterpret_cast<void**>(ppDoc));
    if (FAILED(hr)) RzUtilsLog(kError, "%s ObjectFromLresult() failed, hr=0x%08lx", kName, static_cast<unsigned long>(hr));
    return hr;
}

HWND FindIEServerWindow(HWND hwnd) {
    // The window itself counts when it is the server window. Otherwise the first descendant of
    // that class in any process is used.
    if (IsWindowOfClass(hwnd, kIEServerClass)) return hwnd;
    return FindDescendantOfClass(hwnd, kIEServerClass, 0);
}

HRESULT GetDocumentFromWindow(HWND hwnd, IHTMLDocument2** ppDoc) {
    if (!ppDoc) return E_POINTER;
    *ppDoc = nullptr;
    if (!IsWindow(hwnd)) return E_INVALIDARG;
    HWND server = FindIEServerWindow(hwnd);
    if (!server) return E_FAIL;
    return IEServerToHTMLDoc2(server, ppDoc);
}

HRESULT GetBrowserFromWindow(IHTMLWindow2* pWindow, IUnknown** ppBrowser) {
    if (!ppBrowser) return E_POINTER;
    *ppBrowser = nullptr;
    ATL::CComQIPtr<IServiceProvider> provider(pWindow);
    ATL::CComPtr<IWebBrowser2> browser;
    if (!provider ||
        FAILED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) ||
        !browser)
        return E_INVALIDARG;
    if (FAILED(browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppBrowser)))) return E_INVALIDARG;
    return S_OK;
}

HRESULT GetBrowserFromDocument(IHTMLDocument2* pDoc, IUnknown** ppBrowser) {
    if (!ppBrowser) return E_POINTER;
    *ppBrowser = nullptr;
    if (!pDoc) return E_INVALIDARG;
    ATL::CComPtr<IDispatch> script;
    // The document's Script object is queried as its window, which leads on to the browser.
    if (FAILED(pDoc->get_Script(&script)) || !script) return E_FAIL;
    ATL::CComQIPtr<IHTMLWindow2> window(script);
    if (!window) return E_FAIL;
    return GetBrowserFromWindow(window, ppBrowser);
}

HRESULT GetBrowserFromWindowHandle(HWND hwnd, IUnknown** ppBrowser) {
    if (!ppBrowser) return E_POINTER;
    *ppBrowser = nullptr;
    ATL::CComPtr<IHTMLDocument2> doc;
    HRESULT hr = GetDocumentFromWindow(hwnd, &doc);
    if (FAILED(hr)) return hr;
    return GetBrowserFromDocument(doc, ppBrowser);
}

HRESULT BrowserOfObject(IUnknown* object, IUnknown** ppBrowser) {
    if (!ppBrowser) return E_POINTER;
    *ppBrowser = nullptr;
    if (!object) return E_INVALIDARG;
    // Asked one after the other: each question may be a call into the browser's process.
    if (ATL::CComQIPtr<IWebBrowser2> browser = object)
        return browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppBrowser));
    if (ATL::CComQIPtr<IHTMLWindow2> window = object) return GetBrowserFromWindow(window, ppBrowser);
    if (ATL::CComQIPtr<IHTMLDocument2> doc = object) return GetBrowserFromDocument(doc, ppBrowser);
    return E_INVALIDARG;
}

HRESULT GetFrameDocumentById(IHTMLDocument2* pDoc, const VARIANT* pFrameID, IHTMLDocument2** ppFrameDoc) {
    if (!ppFrameDoc) return E_POINTER;
    *ppFrameDoc = nullptr;
    if (!pDoc || !IsFrameSelector(pFrameID)) return E_INVALIDARG;
    ATL::CComVariant selector;
    BSTR name = VariantBstr(pFrameID);
    // A string selector names a frame. Otherwise the variant is read as a number, an index into
    // the frames collection.
    if (name) {
        selector = name;
    } else {
        selector = ATL::CComVariant(VariantLong(pFrameID));
    }
    ATL::CComPtr<IHTMLFramesCollection2> frames;
    HRESULT hr = pDoc->get_frames(&frames);
    if (FAILED(hr)) return hr;
    if (!frames) return E_FAIL;
    ATL::CComVariant item;
    hr = frames->item(&selector, &item);
    if (FAILED(hr)) return hr;
    IUnknown* object = VariantObject(&item);
    // When the item holds no object, the call's own result is returned with *ppFrameDoc still
    // null, so success here need not mean a document.
    if (!object) return hr;
    ATL::CComQIPtr<IHTMLWindow2> frame(object);
    if (!frame) return E_NOINTERFACE;
    ATL::CComPtr<IHTMLDocument2> doc;
    hr = frame->get_document(&doc);
    if (SUCCEEDED(hr) && doc) {
        *ppFrameDoc = doc.Detach();
        return S_OK;
    }
    // A get_document that succeeds with no document counts as E_FAIL. The same-site path is then
    // tried, and the first error is returned only if that path fails too.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    if (SUCCEEDED(SameSiteFrameDocument(pDoc, frame, ppFrameDoc))) return S_OK;
    return hr;
}

long FrameCount(IHTMLDocument2* pDoc) {
    ATL::CComPtr<IHTMLFramesCollection2> frames;
    long count = 0;
    if (FAILED(pDoc->get_frames(&frames)) || !frames || FAILED(frames->get_length(&count))) return 0;
    return count;
}

HRESULT DocumentContainsText(IHTMLDocument2* pDoc, const wchar_t* pszLowerText, IHTMLDocument2** ppFound) {
    if (!ppFound) return E_POINTER;
    *ppFound = nullptr;
    if (!pDoc) return E_INVALIDARG;
    ATL::CComQIPtr<IHTMLDocument3> doc3(pDoc);
    ATL::CComPtr<IHTMLElement> root;
    ATL::CComBSTR markup;
    if (doc3 && SUCCEEDED(doc3->get_documentElement(&root)) && root && SUCCEEDED(root->get_innerHTML(&markup)) &&
        markup) {
        // The markup is lowered in place, so pszLowerText must already be lower case to match:
        // "hello" finds "<b>HELLO</b>", but "Hello" finds nothing.
        CharLowerBuffW(markup, markup.Length());
        if (wcsstr(markup, pszLowerText)) {
            pDoc->AddRef();
            *ppFound = pDoc;
            return S_OK;
        }
    }
    // When the top document does not match or cannot be read, its frames are searched by index,
    // depth first. The first match is returned with a reference and ends the search.
    const long count = FrameCount(pDoc);
    for (long i = 0; i < count; ++i) {
        ATL::CComVariant index(i);
        ATL::CComPtr<IHTMLDocument2> frameDoc;
        if (FAILED(GetFrameDocumentById(pDoc, &index, &frameDoc)) || !frameDoc) continue;
        DocumentContainsText(frameDoc, pszLowerText, ppFound);
        if (*ppFound) return S_OK;
    }
    // Not finding the text still gives S_OK; the caller tells by *ppFound being null.
    return S_OK;
}
