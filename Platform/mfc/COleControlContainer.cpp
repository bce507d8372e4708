/*
 * Keeps the OLE control sites of one window and gives the controls the in-place frame and
 * container interfaces they call back into. CreateControl lets the window supply a site or falls
 * back to a default one, lists it, and has it create the control. DestroySite takes a site off the
 * list, clears it as UI-active, destroys its control and releases it. The frame interface reports
 * the window's top-level parent and hands the active object to the UI-active site. Most other
 * frame and container calls accept and do nothing, or report not implemented.
 */
#include "COleControlContainer.h"

#include <algorithm>
#include "COleControlSite.h"
#include "CWnd.h"

BEGIN_INTERFACE_MAP(COleControlContainer, CCmdTarget)
    INTERFACE_PART(COleControlContainer, IID_IOleInPlaceFrame, OleIPFrame)
    INTERFACE_PART(COleControlContainer, IID_IOleInPlaceUIWindow, OleIPFrame)
    INTERFACE_PART(COleControlContainer, IID_IOleWindow, OleIPFrame)
    INTERFACE_PART(COleControlContainer, IID_IOleContainer, OleContainer)
    INTERFACE_PART(COleControlContainer, IID_IParseDisplayName, OleContainer)
END_INTERFACE_MAP()

COleControlContainer::COleControlContainer(CWnd* pWnd) noexcept : m_pWnd(pWnd) {}

COleControlContainer::~COleControlContainer() { DestroyAllSites(); }

BOOL COleControlContainer::CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle,
                                         const RECT& rect, UINT nID, CFile* pPersist, BOOL bStorage, BSTR bstrLicKey,
                                         COleControlSite** ppNewSite) {
    if (ppNewSite) *ppNewSite = nullptr;
    COleControlSite* pSite = nullptr;
    // A window that declines, or yields no site, gets a default COleControlSite.
    if (!m_pWnd->CreateControlSite(this, &pSite, nID, clsid) || !pSite) pSite = new COleControlSite(this);
    // Kept alive while it is being set up (the control may release what it was given).
    m_sites.push_back(pSite);
    HRESULT hr = pSite->CreateControl(pWndCtrl, clsid, lpszWindowName, dwStyle, rect, nID, pPersist, bStorage,
                                      bstrLicKey);
    // On failure the site is removed and released, so the caller gets FALSE and a null *ppNewSite.
    if (FAILED(hr)) {
        DestroySite(pSite);
        return FALSE;
    }
    if (ppNewSite) *ppNewSite = pSite;
    return TRUE;
}

COleControlSite* COleControlContainer::FindItem(UINT nID) const {
    for (COleControlSite* pSite : m_sites)
        if (pSite->m_nID == nID) return pSite;
    return nullptr;
}

void COleControlContainer::DestroySite(COleControlSite* pSite) {
    auto it = std::find(m_sites.begin(), m_sites.end(), pSite);
    if (it == m_sites.end()) return;
    m_sites.erase(it);
    // Cleared first so the UI-active pointer never refers to a site that is about to be released.
    if (m_pSiteUIActive == pSite) m_pSiteUIActive = nullptr;
    pSite->DestroyControl();
    // Gives up the site's reference after its control has been torn down.
    pSite->ExternalRelease();
}

// Each call removes the site it is given, so taking the last one each time ends the loop.
void COleControlContainer::DestroyAllSites() {
    while (!m_sites.empty()) DestroySite(m_sites.back());
}

// IOleInPlaceFrame: the frame the controls see. Menus and border space stay the container's.

STDMETHODIMP_(ULONG) COleControlContainer::XOleIPFrame::AddRef() {
    // Reference counts and queries go to the container object, so every interface part shares its
    // one count.
    METHOD_PROLOGUE_EX_(COleControlContainer, OleIPFrame)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControlContainer::XOleIPFrame::Release() {
    METHOD_PROLOGUE_EX_(COleControlContainer, OleIPFrame)
    return pThis->ExternalRelease();
}
STDMETHODIMP COleControlContainer::XOleIPFrame::QueryInterface(REFIID iid, LPVOID* ppvObj) {
    METHOD_PROLOGUE_EX_(COleControlContainer, OleIPFrame)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppvObj));
}
STDMETHODIMP COleControlContainer::XOleIPFrame::GetWindow(HWND* phwnd) {
    METHOD_PROLOGUE_EX_(COleControlContainer, OleIPFrame)
    if (!phwnd) return E_POINTER;
    *phwnd = pThis->m_pWnd ? pThis->m_pWnd->GetTopLevelParent()->m_hWnd : nullptr;
    // E_FAIL when there is no window to report.
    return *phwnd ? S_OK : E_FAIL;
}
STDMETHODIMP COleControlContainer::XOleIPFrame::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
// No toolbar space is offered, so controls cannot take room on the frame's borders.
STDMETHODIMP COleControlContainer::XOleIPFrame::GetBorder(LPRECT) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP COleControlContainer::XOleIPFrame::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP COleControlContainer::XOleIPFrame::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }
STDMETHODIMP COleControlContainer::XOleIPFrame::SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) {
    METHOD_PROLOGUE_EX_(COleControlContainer, OleIPFrame)
    // The UI-active control's object keeps the keyboard's accelerators.
    for (COleControlSite* pSite : pThis->m_sites) {
        // Each site's previous active object is released, so at most one site holds one.
        if (pSite->m_pActiveObject) {
            pSite->m_pActiveObject->Release();
            pSite->m_pActiveObject = nullptr;
        }
    }
    // The new object is kept, with its own reference, only when a site is UI-active; otherwise it
    // is not stored.
    if (pActiveObject && pThis->m_pSiteUIActive) {
        pActiveObject->AddRef();
        pThis->m_pSiteUIActive->m_pActiveObject = pActiveObject;
    }
    return S_OK;
}
STDMETHODIMP COleControlContainer::XOleIPFrame::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP COleControlContainer::XOleIPFrame::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
STDMETHODIMP COleControlContainer::XOleIPFrame::RemoveMenus(HMENU) { return S_OK; }
STDMETHODIMP COleControlContainer::XOleIPFrame::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP COleControlContainer::XOleIPFrame::EnableModeless(BOOL) { return S_OK; }
// S_FALSE: the frame translates no keystrokes for the control.
STDMETHODIMP COleControlContainer::XOleIPFrame::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

// IOleContainer: no enumeration of embedded objects.

STDMETHODIMP_(ULONG) COleControlContainer::XOleContainer::AddRef() {
    METHOD_PROLOGUE_EX_(COleControlContainer, OleContainer)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COleControlContainer::XOleContainer::Release() {
    METHOD_PROLOGUE_EX_(COleControlContainer, OleContainer)
    return pThis->ExternalRelease();
}
STDMETHODIMP COleControlContainer::XOleContainer::QueryInterface(REFIID iid, LPVOID* ppvObj) {
    METHOD_PROLOGUE_EX_(COleControlContainer, OleContainer)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppvObj));
}
STDMETHODIMP COleControlContainer::XOleContainer::ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker** ppmkOut) {
    // Out pointers are nulled before failing, so callers do not read garbage.
    if (ppmkOut) *ppmkOut = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP COleControlContainer::XOleContainer::EnumObjects(DWORD, IEnumUnknown** ppenum) {
    if (ppenum) *ppenum = nullptr;
    return E_NOTIMPL;
}
// Locking is accepted without effect.
STDMETHODIMP COleControlContainer::XOleContainer::LockContainer(BOOL) { return S_OK; }
