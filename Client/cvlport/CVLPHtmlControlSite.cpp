/*
 * Lets the WebBrowser control in the view reach the host through two extra COM interfaces on the
 * control site, and passes each of their calls on to the view. The view installs this site from
 * its CreateControlSite override, so the control finds the interfaces by querying its client site.
 * Each nested interface object shares the site's reference count and identity. Each host method
 * looks the view up anew, runs the matching view method and returns that method's HRESULT. When
 * the container's window is not a CCVLPortView, every host method answers E_FAIL.
 */
#include "CVLPHtmlControlSite.h"

#include "CVLPortView.h"
#include "CatchAtBoundary.h"

// Adds the two host interfaces to those the framework's control site already answers; a
// QueryInterface for either one returns the nested object named in the third column.
BEGIN_INTERFACE_MAP(CCVLPHtmlControlSite, COleControlSite)
    INTERFACE_PART(CCVLPHtmlControlSite, __uuidof(IDocHostUIHandler), DocHostUIHandler)
    INTERFACE_PART(CCVLPHtmlControlSite, __uuidof(IDocHostShowUI), DocHostShowUI)
END_INTERFACE_MAP()

CCVLPortView* CCVLPHtmlControlSite::GetView() const {
    // The container's window is the view that created the control; dynamic_cast gives null if that
    // window is of another class, and a site without a container gives null too.
    return m_pCtrlCont ? dynamic_cast<CCVLPortView*>(m_pCtrlCont->m_pWnd) : nullptr;
}

// The nested objects' IUnknown is the site's own; each host method goes to the view.
#define CVLP_SITE_UNKNOWN(part)                                                                 \
    STDMETHODIMP_(ULONG) CCVLPHtmlControlSite::X##part::AddRef() {                              \
        METHOD_PROLOGUE_EX_(CCVLPHtmlControlSite, part)                                         \
        return pThis->ExternalAddRef();                                                         \
    }                                                                                           \
    STDMETHODIMP_(ULONG) CCVLPHtmlControlSite::X##part::Release() {                             \
        METHOD_PROLOGUE_EX_(CCVLPHtmlControlSite, part)                                         \
        return pThis->ExternalRelease();                                                        \
    }                                                                                           \
    STDMETHODIMP CCVLPHtmlControlSite::X##part::QueryInterface(REFIID iid, LPVOID* ppvObj) {    \
        METHOD_PROLOGUE_EX_(CCVLPHtmlControlSite, part)                                         \
        return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppvObj));               \
    }

// The view is looked up at each call rather than kept, so a call arriving when no view is found
// gets E_FAIL instead of reaching it. The view call runs inside CatchAtComBoundary with a label
// built by joining the class name and the stringized part, e.g.
// "CCVLPHtmlControlSite::DocHostShowUI".
#define CVLP_TO_VIEW(part, call)                                                     \
    METHOD_PROLOGUE_EX_(CCVLPHtmlControlSite, part)                                  \
    CCVLPortView* view = pThis->GetView();                                           \
    return CatchAtComBoundary("CCVLPHtmlControlSite::" #part, [&]() -> HRESULT {     \
        return view ? view->call : E_FAIL;                                           \
    });

// AddRef, Release and QueryInterface of each nested object go to the site's External methods, so
// the browser's references keep the whole site alive and a query for IUnknown gives the same
// pointer from either interface.
CVLP_SITE_UNKNOWN(DocHostUIHandler)
CVLP_SITE_UNKNOWN(DocHostShowUI)

STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                                                                       IDispatch* pdispReserved) {
    // Each method below forwards its arguments unchanged to the view method of the same role; the
    // view's class declares only OnShowMessage and OnShowHelp itself, so the other calls land on
    // what it inherits from CHtmlView.
    CVLP_TO_VIEW(DocHostUIHandler, OnShowContextMenu(dwID, ppt, pcmdtReserved, pdispReserved))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    CVLP_TO_VIEW(DocHostUIHandler, OnGetHostInfo(pInfo))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject,
                                                              IOleCommandTarget* pCommandTarget,
                                                              IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) {
    CVLP_TO_VIEW(DocHostUIHandler, OnShowUI(dwID, pActiveObject, pCommandTarget, pFrame, pDoc))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::HideUI() { CVLP_TO_VIEW(DocHostUIHandler, OnHideUI()) }
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::UpdateUI() { CVLP_TO_VIEW(DocHostUIHandler, OnUpdateUI()) }
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::EnableModeless(BOOL fEnable) {
    CVLP_TO_VIEW(DocHostUIHandler, OnEnableModeless(fEnable))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::OnDocWindowActivate(BOOL fActivate) {
    CVLP_TO_VIEW(DocHostUIHandler, OnDocWindowActivate(fActivate))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::OnFrameWindowActivate(BOOL fActivate) {
    CVLP_TO_VIEW(DocHostUIHandler, OnFrameWindowActivate(fActivate))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                                                    BOOL fRameWindow) {
    CVLP_TO_VIEW(DocHostUIHandler, OnResizeBorder(prcBorder, pUIWindow, fRameWindow))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup,
                                                                            DWORD nCmdID) {
    CVLP_TO_VIEW(DocHostUIHandler, OnTranslateAccelerator(lpMsg, pguidCmdGroup, nCmdID))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) {
    CVLP_TO_VIEW(DocHostUIHandler, OnGetOptionKeyPath(pchKey, dw))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::GetDropTarget(IDropTarget* pDropTarget,
                                                                     IDropTarget** ppDropTarget) {
    CVLP_TO_VIEW(DocHostUIHandler, OnGetDropTarget(pDropTarget, ppDropTarget))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::GetExternal(IDispatch** ppDispatch) {
    CVLP_TO_VIEW(DocHostUIHandler, OnGetExternal(ppDispatch))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::TranslateUrl(DWORD dwTranslate, LPWSTR pchURLIn,
                                                                    LPWSTR* ppchURLOut) {
    CVLP_TO_VIEW(DocHostUIHandler, OnTranslateUrl(dwTranslate, pchURLIn, ppchURLOut))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostUIHandler::FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) {
    CVLP_TO_VIEW(DocHostUIHandler, OnFilterDataObject(pDO, ppDORet))
}

// Page boxes such as alert and confirm reach OnShowMessage, which shows them with the program's
// title and writes the pressed button to plResult.
STDMETHODIMP CCVLPHtmlControlSite::XDocHostShowUI::ShowMessage(HWND hwnd, LPOLESTR lpstrText, LPOLESTR lpstrCaption,
                                                                DWORD dwType, LPOLESTR lpstrHelpFile,
                                                                DWORD dwHelpContext, LRESULT* plResult) {
    CVLP_TO_VIEW(DocHostShowUI,
                 OnShowMessage(hwnd, lpstrText, lpstrCaption, dwType, lpstrHelpFile, dwHelpContext, plResult))
}
STDMETHODIMP CCVLPHtmlControlSite::XDocHostShowUI::ShowHelp(HWND hwnd, LPOLESTR pszHelpFile, UINT uCommand,
                                                             DWORD dwData, POINT ptMouse,
                                                             IDispatch* pDispatchObjectHit) {
    // The view answers S_FALSE, so the host leaves help requests unhandled.
    CVLP_TO_VIEW(DocHostShowUI, OnShowHelp(hwnd, pszHelpFile, uCommand, dwData, ptMouse, pDispatchObjectHit))
}
