// What the stand-in's tests share: a browser created by ProgID in its own process, waits that
// pump messages (events arrive as calls into this apartment), and an event sink that records.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>

#include <atlbase.h>

#include <string>
#include <vector>

namespace iestest {

// Pumps this thread's messages until done() or about 30 s have passed; the last done().
template <class Done>
bool PumpUntil(Done done) {
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return done();
}

// Whether the browser has finished: not busy, ready state complete.
inline bool Idle(IWebBrowser2* browser) {
    VARIANT_BOOL busy = VARIANT_TRUE;
    READYSTATE state = READYSTATE_UNINITIALIZED;
    return SUCCEEDED(browser->get_Busy(&busy)) && busy == VARIANT_FALSE &&
           SUCCEEDED(browser->get_ReadyState(&state)) && state == READYSTATE_COMPLETE;
}

inline std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

struct RecordedEvent {
    DISPID id = 0;
    std::vector<VARTYPE> types;  // as they arrived, last argument first
    std::wstring url;            // the URL argument, read through its reference
    LONG status = 0;             // NavigateError's status code
    IDispatch* browser = nullptr;  // compared only, not held
};

// A DWebBrowserEvents2 sink of this apartment that records every event.
class EventRecorder : public IDispatch {
public:
    virtual ~EventRecorder() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_DWebBrowserEvents2) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        RecordedEvent event;
        event.id = id;
        for (UINT i = 0; params && i < params->cArgs; ++i) event.types.push_back(params->rgvarg[i].vt);
        if (params && params->cArgs >= 2) {
            const VARIANT& first = params->rgvarg[params->cArgs - 1];
            if (first.vt == VT_DISPATCH) event.browser = first.pdispVal;
            const VARIANT& url = params->rgvarg[params->cArgs - 2];
            if (url.vt == (VT_BYREF | VT_VARIANT) && url.pvarVal && url.pvarVal->vt == VT_BSTR)
                event.url = Text(url.pvarVal->bstrVal);
        }
        if (id == DISPID_NAVIGATEERROR && params && params->cArgs == 5) {
            const VARIANT& status = params->rgvarg[1];
            if (status.vt == (VT_BYREF | VT_VARIANT) && status.pvarVal && status.pvarVal->vt == VT_I4)
                event.status = status.pvarVal->lVal;
        }
        events.push_back(event);
        return S_OK;
    }

    // The events of one id, in arrival order.
    std::vector<RecordedEvent> Of(DISPID id) const {
        std::vector<RecordedEvent> found;
        for (const auto& e : events)
            if (e.id == id) found.push_back(e);
        return found;
    }

    std::vector<RecordedEvent> events;

private:
    LONG m_refs = 1;
};

}  // namespace iestest
