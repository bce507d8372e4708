/*
 * Hosts one ActiveX control in a container window. CreateControl makes the in-process object,
 * gives it this site, initialises it empty, connects the event sink and activates it in place,
 * after which the caller's CWnd wraps the control's window. The control calls back through the
 * nested interface parts, which all share the site's reference count. The in-place callbacks keep
 * m_bInPlaceActive, m_bUIActive and the container's m_pSiteUIActive up to date. Ambient reads go
 * through GetAmbientProperty and events through XEventSink::Invoke to the window's OnEvent.
 * DestroyControl undoes creation, and because it nulls each pointer, a second call from the
 * destructor finds nothing left to release.
 */
#include "COleControlSite.h"

#include "COleControlContainer.h"
#include "CWnd.h"

// IOleWindow maps to the in-place site part because IOleInPlaceSite derives from it. The event
// sink is left out, so a QueryInterface on the site never returns it; only the connection point
// receives it.
BEGIN_INTERFACE_MAP(COleControlSite, CCmdTarget)
    INTERFACE_PART(COleControlSite, IID_IOleClientSite, OleClientSite)
    INTERFACE_PART(COleControlSite, IID_IOleInPlaceSite, OleIPSite)
    INTERFACE_PART(COleControlSite, IID_IOleWindow, OleIPSite)
    INTERFACE_PART(COleControlSite, IID_IOleControlSite, OleControlSite)
    INTERFACE_PART(COleControlSite, IID_IDispatch, AmbientProps)
END_INTERFACE_MAP()

COleControlSite::COleControlSite(COleControlContainer* pCtrlCont) noexcept : m_pCtrlCont(pCtrlCont) {}

COleControlSite::~COleControlSite() { DestroyControl(); }

HRESULT COleControlSite::CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR, DWORD dwStyle, const RECT& rect,
                                       UINT nID, CFile*, BOOL, BSTR) {
    // A site holds at most one control, and creation needs the container window because DoVerb
    // activates the control inside it.
    if (!pWndCtrl || m_pObject || !m_pCtrlCont || !m_pCtrlCont->m_pWnd) return E_INVALIDARG;
    m_pWndCtrl = pWndCtrl;
    m_nID = nID;
    m_rect = rect;
    m_clsid = clsid;
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IOleObject,
                                    reinterpret_cast<void**>(&m_pObject));
    if (FAILED(hr)) return hr;
    m_pObject->GetMiscStatus(DVASPECT_CONTENT, &m_dwMiscStatus);
    IOleClientSite* pClientSite = &m_xOleClientSite;
    // A control flagged OLEMISC_SETCLIENTSITEFIRST gets the site before InitNew, so it can read
    // ambient properties while it initialises. Any other control gets the site after InitNew,
    // further down.
    if (m_dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST) {
        hr = m_pObject->SetClientSite(pClientSite);
        if (FAILED(hr)) return hr;
    }
    // A new, empty control.
    IPersistStreamInit* pPersistStreamInit = nullptr;
    IPersistStorage* pPersistStorage = nullptr;
    // Stream initialisation is preferred. Storage initialisation is only tried when
    // IPersistStreamInit is absent.
    if (SUCCEEDED(m_pObject->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pPersistStreamInit)))) {
        hr = pPersistStreamInit->InitNew();
        pPersistStreamInit->Release();
    } else if (SUCCEEDED(m_pObject->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&pPersistStorage)))) {
        ILockBytes* pBytes = nullptr;
        IStorage* pStorage = nullptr;
        // TRUE makes the lock bytes free their HGLOBAL on final release, so the storage lives only
        // in memory.
        hr = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &pBytes);
        if (SUCCEEDED(hr))
            hr = ::StgCreateDocfileOnILockBytes(pBytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0,
                                                &pStorage);
        if (SUCCEEDED(hr)) hr = pPersistStorage->InitNew(pStorage);
        // Only this function's references go here. Under COM rules, a control that keeps the
        // storage holds its own reference.
        if (pStorage) pStorage->Release();
        if (pBytes) pBytes->Release();
        pPersistStorage->Release();
    }
    // A control with neither persistence interface is not initialised at all. In that case hr
    // still carries the earlier success and creation goes on.
    if (FAILED(hr)) return hr;
    if (!(m_dwMiscStatus & OLEMISC_SETCLIENTSITEFIRST)) {
        hr = m_pObject->SetClientSite(pClientSite);
        if (FAILED(hr)) return hr;
    }
    // The result is ignored, so a control without a usable event interface is still created, only
    // without events.
    ConnectSink();
    // In place in the container window, at rect.
    HWND hWndContainer = m_pCtrlCont->m_pWnd->m_hWnd;
    // During activation the control may call back into the site (GetWindowContext,
    // OnInPlaceActivate). OnInPlaceActivate can already fill m_pInPlaceObject, which is why the
    // next line checks it first.
    hr = m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, pClientSite, 0, hWndContainer, &m_rect);
    if (FAILED(hr)) return hr;
    if (!m_pInPlaceObject)
        m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&m_pInPlaceObject));
    if (m_pInPlaceObject) m_pInPlaceObject->GetWindow(&m_hWnd);
    // A control that reports no window (or has no in-place object) fails creation here with
    // E_FAIL.
    if (!m_hWnd) return E_FAIL;
    // The CWnd and the site now point at each other; DestroyControl breaks both links.
    pWndCtrl->Attach(m_hWnd);
    pWndCtrl->m_pCtrlSite = this;
    ::SetWindowLongPtr(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID));
    ::ShowWindow(m_hWnd, (dwStyle & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    return S_OK;
}

// The order is: unlink the CWnd, drop the event connection, in-place deactivate, close, then clear
// the client site. Each member is nulled before its Release, so callbacks or reentry during Close
// or Release see an already cleared site.
void COleControlSite::DestroyControl() {
    if (m_pWndCtrl) {
        m_pWndCtrl->m_pCtrlSite = nullptr;
        // Detaches only while the CWnd still wraps this control's window. A CWnd since attached to
        // another window is left alone.
        if (m_hWnd && m_pWndCtrl->m_hWnd == m_hWnd) m_pWndCtrl->Detach();
        m_pWndCtrl = nullptr;
    }
    DisconnectSink();
    if (m_pActiveObject) {
        m_pActiveObject->Release();
        m_pActiveObject = nullptr;
    }
    if (IOleInPlaceObject* pInPlace = m_pInPlaceObject) {
        m_pInPlaceObject = nullptr;
        // Only a control that reported OnInPlaceActivate, and not OnInPlaceDeactivate since, is
        // asked to deactivate.
        if (m_bInPlaceActive) pInPlace->InPlaceDeactivate();
        pInPlace->Release();
    }
    if (IOleObject* pObject = m_pObject) {
        m_pObject = nullptr;
        // OLECLOSE_NOSAVE discards the control's state. Clearing the client site then drops the
        // control's references back to this site.
        pObject->Close(OLECLOSE_NOSAVE);
        pObject->SetClientSite(nullptr);
        pObject->Release();
    }
    // The flags are reset here even if the control never called OnUIDeactivate or
    // OnInPlaceDeactivate.
    m_bInPlaceActive = FALSE;
    m_bUIActive = FALSE;
    m_hWnd = nullptr;
}

void COleControlSite::MoveWindow(int x, int y, int nWidth, int nHeight) {
    // Width and height become right and bottom edges: x 10, y 20, width 100, height 50 gives
    // (10,20)-(110,70). The same rectangle serves as position and clip.
    m_rect.SetRect(x, y, x + nWidth, y + nHeight);
    if (m_pInPlaceObject)
        m_pInPlaceObject->SetObjectRects(&m_rect, &m_rect);
    else if (m_hWnd)
        ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, TRUE);
}

void COleControlSite::ShowWindow(int nCmdShow) {
    if (m_hWnd) ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL COleControlSite::GetAmbientProperty(DISPID dispid, VARIANT* pvar) {
    ::VariantInit(pvar);
    CWnd* pWnd = m_pCtrlCont ? m_pCtrlCont->m_pWnd : nullptr;
    // The container window can override any ambient property, including those not listed below.
    if (pWnd && pWnd->OnAmbientProperty(this, dispid, pvar)) return TRUE;
    switch (dispid) {
    // These defaults report run mode and allow mnemonics and clipping.
    case DISPID_AMBIENT_USERMODE:
    case DISPID_AMBIENT_SUPPORTSMNEMONICS:
    case DISPID_AMBIENT_AUTOCLIP:
        V_VT(pvar) = VT_BOOL;
        V_BOOL(pvar) = VARIANT_TRUE;
        return TRUE;
    // These defaults report a live UI with no grab handles, no hatching, no default-button look
    // and no message reflection.
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_DISPLAYASDEFAULT:
    case DISPID_AMBIENT_MESSAGEREFLECT:
        V_VT(pvar) = VT_BOOL;
        V_BOOL(pvar) = VARIANT_FALSE;
        return TRUE;
    case DISPID_AMBIENT_LOCALEID:
        V_VT(pvar) = VT_I4;
        V_I4(pvar) = static_cast<LONG>(::GetUserDefaultLCID());
        return TRUE;
    case DISPID_AMBIENT_BACKCOLOR:
        V_VT(pvar) = VT_I4;
        // Colours are COLORREF values from the current system colours, carried as VT_I4.
        V_I4(pvar) = static_cast<LONG>(::GetSysColor(COLOR_WINDOW));
        return TRUE;
    case DISPID_AMBIENT_FORECOLOR:
        V_VT(pvar) = VT_I4;
        V_I4(pvar) = static_cast<LONG>(::GetSysColor(COLOR_WINDOWTEXT));
        return TRUE;
    case DISPID_AMBIENT_DISPLAYNAME:
        V_VT(pvar) = VT_BSTR;
        // The caller owns the empty BSTR and frees it with VariantClear.
        V_BSTR(pvar) = ::SysAllocString(L"");
        return TRUE;
    default:
        // Unknown ambients make Invoke answer DISP_E_MEMBERNOTFOUND, so the control falls back to
        // its own value.
        return FALSE;
    }
}

HRESULT COleControlSite::ConnectSink() {
    // S_FALSE without an object or with an existing connection, so a repeated call never advises
    // twice.
    if (!m_pObject || m_pEventPoint) return S_FALSE;
    IConnectionPointContainer* pContainer = nullptr;
    HRESULT hr = m_pObject->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer));
    if (FAILED(hr)) return hr;
    IID iid = IID_NULL;
    IProvideClassInfo2* pInfo = nullptr;
    if (SUCCEEDED(m_pObject->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pInfo)))) {
        // A failure leaves iid at IID_NULL, which selects the enumeration fallback below.
        if (FAILED(pInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iid))) iid = IID_NULL;
        pInfo->Release();
    }
    IConnectionPoint* pPoint = nullptr;
    if (!InlineIsEqualGUID(iid, IID_NULL)) {
        hr = pContainer->FindConnectionPoint(iid, &pPoint);
    } else {
        // Without class information: the control's first connection point.
        IEnumConnectionPoints* pEnum = nullptr;
        hr = pContainer->EnumConnectionPoints(&pEnum);
        if (SUCCEEDED(hr)) {
            ULONG fetched = 0;
            hr = pEnum->Next(1, &pPoint, &fetched);
            // Next returns S_FALSE when it fetches fewer than asked. Only exactly one fetched
            // point counts; anything else becomes E_FAIL with no point.
            if (hr != S_OK || fetched != 1) {
                pPoint = nullptr;
                hr = E_FAIL;
            }
            pEnum->Release();
        }
        // The interface id is still needed so XEventSink::QueryInterface can answer the control's
        // query for its event interface.
        if (pPoint && FAILED(pPoint->GetConnectionInterface(&iid))) iid = IID_NULL;
    }
    pContainer->Release();
    // Also covers a lookup that succeeded yet gave no point, which becomes E_FAIL.
    if (FAILED(hr) || !pPoint) return FAILED(hr) ? hr : E_FAIL;
    m_iidEvents = iid;
    // The cookie is kept for Unadvise. m_iidEvents is set before this call because Advise may
    // query the sink for that interface.
    hr = pPoint->Advise(&m_xEventSink, &m_dwEventSink);
    if (FAILED(hr)) {
        // m_pEventPoint stays null on failure, so DisconnectSink later does nothing.
        pPoint->Release();
        return hr;
    }
    m_pEventPoint = pPoint;
    return S_OK;
}

void COleControlSite::DisconnectSink() {
    if (!m_pEventPoint) return;
    IConnectionPoint* pPoint = m_pEventPoint;
    // Cleared before Unadvise so a reentrant call returns at once instead of unadvising twice.
    m_pEventPoint = nullptr;
    pPoint->Unadvise(m_dwEventSink);
    pPoint->Release();
    m_dwEventSink = 0;
}

// IOleClientSite

STDMETHODIMP_(ULONG) COleControlSite::XOleClientSite::AddRef() {
    // Each part forwards reference counting and QueryInterface to the owning site, so all its
    // interfaces share one count and one identity.
    METHOD_PROLOGUE_EX_(COleControlSite, OleClientSite)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControlSite::XOleClientSite::Release() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleClientSite)
    return pThis->ExternalRelease();
}
STDMETHODIMP COleControlSite::XOleClientSite::QueryInterface(REFIID iid, LPVOID* ppvObj) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleClientSite)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppvObj));
}
STDMETHODIMP COleControlSite::XOleClientSite::SaveObject() { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::XOleClientSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP COleControlSite::XOleClientSite::GetContainer(IOleContainer** ppContainer) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleClientSite)
    if (!ppContainer) return E_POINTER;
    *ppContainer = nullptr;
    // The container's own interface map supplies IOleContainer, with its reference already added.
    if (!pThis->m_pCtrlCont) return E_NOINTERFACE;
    return static_cast<HRESULT>(
        pThis->m_pCtrlCont->ExternalQueryInterface(&IID_IOleContainer, reinterpret_cast<LPVOID*>(ppContainer)));
}
STDMETHODIMP COleControlSite::XOleClientSite::ShowObject() { return S_OK; }
STDMETHODIMP COleControlSite::XOleClientSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP COleControlSite::XOleClientSite::RequestNewObjectLayout() { return E_NOTIMPL; }

// IOleInPlaceSite

STDMETHODIMP_(ULONG) COleControlSite::XOleIPSite::AddRef() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControlSite::XOleIPSite::Release() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    return pThis->ExternalRelease();
}
STDMETHODIMP COleControlSite::XOleIPSite::QueryInterface(REFIID iid, LPVOID* ppvObj) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppvObj));
}
STDMETHODIMP COleControlSite::XOleIPSite::GetWindow(HWND* phwnd) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    if (!phwnd) return E_POINTER;
    *phwnd = pThis->m_pCtrlCont && pThis->m_pCtrlCont->m_pWnd ? pThis->m_pCtrlCont->m_pWnd->m_hWnd : nullptr;
    return *phwnd ? S_OK : E_FAIL;
}
STDMETHODIMP COleControlSite::XOleIPSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
// Every activation request is accepted.
STDMETHODIMP COleControlSite::XOleIPSite::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP COleControlSite::XOleIPSite::OnInPlaceActivate() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    pThis->m_bInPlaceActive = TRUE;
    // Picks up the in-place object during DoVerb, before CreateControl's own query.
    if (!pThis->m_pInPlaceObject && pThis->m_pObject)
        pThis->m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pThis->m_pInPlaceObject));
    return S_OK;
}
STDMETHODIMP COleControlSite::XOleIPSite::OnUIActivate() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    pThis->m_bUIActive = TRUE;
    // The container tracks a single UI-active site: the latest to report.
    if (pThis->m_pCtrlCont) pThis->m_pCtrlCont->m_pSiteUIActive = pThis;
    return S_OK;
}
STDMETHODIMP COleControlSite::XOleIPSite::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                                           LPRECT lprcPosRect, LPRECT lprcClipRect,
                                                           LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    if (!ppFrame || !ppDoc || !lprcPosRect || !lprcClipRect) return E_POINTER;
    *ppFrame = nullptr;
    *ppDoc = nullptr;
    if (!pThis->m_pCtrlCont) return E_FAIL;
    // The result is ignored; *ppFrame stays null if the container does not answer
    // IOleInPlaceFrame.
    pThis->m_pCtrlCont->ExternalQueryInterface(&IID_IOleInPlaceFrame, reinterpret_cast<LPVOID*>(ppFrame));
    *lprcPosRect = pThis->m_rect;
    *lprcClipRect = pThis->m_rect;
    if (lpFrameInfo) {
        lpFrameInfo->fMDIApp = FALSE;
        CWnd* pWnd = pThis->m_pCtrlCont->m_pWnd;
        // The frame window is the top-level ancestor of the container window.
        lpFrameInfo->hwndFrame = pWnd ? pWnd->GetTopLevelParent()->m_hWnd : nullptr;
        // No accelerator table is shared with the control.
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
}
// S_FALSE tells the control that no scrolling was done.
STDMETHODIMP COleControlSite::XOleIPSite::Scroll(SIZE) { return S_FALSE; }
STDMETHODIMP COleControlSite::XOleIPSite::OnUIDeactivate(BOOL) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    pThis->m_bUIActive = FALSE;
    // Cleared only if the container still names this site, so another site's newer UI activation
    // is not undone.
    if (pThis->m_pCtrlCont && pThis->m_pCtrlCont->m_pSiteUIActive == pThis) pThis->m_pCtrlCont->m_pSiteUIActive = nullptr;
    return S_OK;
}
STDMETHODIMP COleControlSite::XOleIPSite::OnInPlaceDeactivate() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    pThis->m_bInPlaceActive = FALSE;
    return S_OK;
}
STDMETHODIMP COleControlSite::XOleIPSite::DiscardUndoState() { return S_OK; }
STDMETHODIMP COleControlSite::XOleIPSite::DeactivateAndUndo() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    if (pThis->m_pInPlaceObject) pThis->m_pInPlaceObject->UIDeactivate();
    return S_OK;
}
STDMETHODIMP COleControlSite::XOleIPSite::OnPosRectChange(LPCRECT lprcPosRect) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleIPSite)
    if (!lprcPosRect) return E_POINTER;
    // The control's requested rectangle is accepted unchanged and given back as both position and
    // clip.
    pThis->m_rect = *lprcPosRect;
    if (pThis->m_pInPlaceObject) pThis->m_pInPlaceObject->SetObjectRects(&pThis->m_rect, &pThis->m_rect);
    return S_OK;
}

// IOleControlSite

STDMETHODIMP_(ULONG) COleControlSite::XOleControlSite::AddRef() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleControlSite)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControlSite::XOleControlSite::Release() {
    METHOD_PROLOGUE_EX_(COleControlSite, OleControlSite)
    return pThis->ExternalRelease();
}
STDMETHODIMP COleControlSite::XOleControlSite::QueryInterface(REFIID iid, LPVOID* ppvObj) {
    METHOD_PROLOGUE_EX_(COleControlSite, OleControlSite)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppvObj));
}
STDMETHODIMP COleControlSite::XOleControlSite::OnControlInfoChanged() { return S_OK; }
STDMETHODIMP COleControlSite::XOleControlSite::LockInPlaceActive(BOOL) { return S_OK; }
STDMETHODIMP COleControlSite::XOleControlSite::GetExtendedControl(IDispatch** ppDisp) {
    if (ppDisp) *ppDisp = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP COleControlSite::XOleControlSite::TransformCoords(POINTL*, POINTF*, DWORD) { return E_NOTIMPL; }
// S_FALSE: the container handled no accelerator for the control.
STDMETHODIMP COleControlSite::XOleControlSite::TranslateAccelerator(LPMSG, DWORD) { return S_FALSE; }
STDMETHODIMP COleControlSite::XOleControlSite::OnFocus(BOOL) { return S_OK; }
STDMETHODIMP COleControlSite::XOleControlSite::ShowPropertyFrame() { return E_NOTIMPL; }

// IDispatch: the ambient properties.

STDMETHODIMP_(ULONG) COleControlSite::XAmbientProps::AddRef() {
    METHOD_PROLOGUE_EX_(COleControlSite, AmbientProps)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControlSite::XAmbientProps::Release() {
    METHOD_PROLOGUE_EX_(COleControlSite, AmbientProps)
    return pThis->ExternalRelease();
}
STDMETHODIMP COleControlSite::XAmbientProps::QueryInterface(REFIID iid, LPVOID* ppvObj) {
    METHOD_PROLOGUE_EX_(COleControlSite, AmbientProps)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppvObj));
}
STDMETHODIMP COleControlSite::XAmbientProps::GetTypeInfoCount(UINT* pctinfo) {
    // No type information is offered; callers must use DISPIDs directly.
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}
STDMETHODIMP COleControlSite::XAmbientProps::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP COleControlSite::XAmbientProps::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
STDMETHODIMP COleControlSite::XAmbientProps::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS*,
                                                    VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    METHOD_PROLOGUE_EX_(COleControlSite, AmbientProps)
    if (!(wFlags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    // Left uninitialised because GetAmbientProperty calls VariantInit on it first.
    VARIANT value;
    if (!pThis->GetAmbientProperty(dispIdMember, &value)) return DISP_E_MEMBERNOTFOUND;
    if (pVarResult) {
        ::VariantClear(pVarResult);
        *pVarResult = value;
    } else {
        ::VariantClear(&value);
    }
    return S_OK;
}

// IDispatch: the control's events, to the container window's event sink maps.

STDMETHODIMP_(ULONG) COleControlSite::XEventSink::AddRef() {
    METHOD_PROLOGUE_EX_(COleControlSite, EventSink)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControlSite::XEventSink::Release() {
    METHOD_PROLOGUE_EX_(COleControlSite, EventSink)
    return pThis->ExternalRelease();
}
STDMETHODIMP COleControlSite::XEventSink::QueryInterface(REFIID iid, LPVOID* ppvObj) {
    METHOD_PROLOGUE_EX_(COleControlSite, EventSink)
    if (!ppvObj) return E_POINTER;
    // Answers with the sink part itself rather than going through the interface map. The event
    // interface is accepted only once ConnectSink has recorded a non-null id.
    if (InlineIsEqualGUID(iid, IID_IUnknown) || InlineIsEqualGUID(iid, IID_IDispatch) ||
        (!InlineIsEqualGUID(pThis->m_iidEvents, IID_NULL) && InlineIsEqualGUID(iid, pThis->m_iidEvents))) {
        *ppvObj = this;
        pThis->ExternalAddRef();
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP COleControlSite::XEventSink::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}
STDMETHODIMP COleControlSite::XEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP COleControlSite::XEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::XEventSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams,
                                                 VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    METHOD_PROLOGUE_EX_(COleControlSite, EventSink)
    if (pVarResult) ::VariantInit(pVarResult);
    CWnd* pWnd = pThis->m_pCtrlCont ? pThis->m_pCtrlCont->m_pWnd : nullptr;
    // Without a live container window the event is dropped, and the control still sees success.
    if (!pWnd || !pWnd->m_hWnd) return S_OK;
    // A handler may close the control: the site stays until the call returns.
    pThis->ExternalAddRef();
    HRESULT hr = S_OK;
    // The window dispatches by control id and DISPID; hr is whatever its handler leaves there, and
    // it goes back to the control.
    pWnd->OnEvent(pThis->m_nID, dispIdMember, pDispParams, &hr);
    pThis->ExternalRelease();
    return hr;
}
