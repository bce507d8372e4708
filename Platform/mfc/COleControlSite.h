// The site of one ActiveX control in a window: the control's client site, in-place site,
// control site and ambient properties, and the sink of the control's default event interface
// (each event goes to the container window's event sink maps under the control's id).
//
// A derived site adds interfaces through its own interface map (base COleControlSite); the
// window's CreateControlSite hands it to the container.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include "CCmdTarget.h"
#include "CRect.h"

class CFile;
class COleControlContainer;
class CWnd;

class COleControlSite : public CCmdTarget {
public:
    explicit COleControlSite(COleControlContainer* pCtrlCont) noexcept;
    ~COleControlSite() override;

    // Creates the control (CoCreateInstance, in-process), gives it this site, initialises it
    // (IPersistStreamInit::InitNew, or IPersistStorage::InitNew on a memory storage), connects
    // the event sink and activates it in place in rect of the container window; pWndCtrl then
    // holds the control's window. An HRESULT; on failure nothing of the control remains.
    virtual HRESULT CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle,
                                  const RECT& rect, UINT nID, CFile* pPersist = nullptr, BOOL bStorage = FALSE,
                                  BSTR bstrLicKey = nullptr);
    // Deactivates, disconnects and closes the control.
    virtual void DestroyControl();
    // Moves the control (IOleInPlaceObject::SetObjectRects) within the container window.
    void MoveWindow(int x, int y, int nWidth, int nHeight);
    void ShowWindow(int nCmdShow);
    // An ambient property; the container window's OnAmbientProperty comes first.
    virtual BOOL GetAmbientProperty(DISPID dispid, VARIANT* pvar);
    // The control's event interface (IProvideClassInfo2's default source, else the first
    // connection point the control lists).
    HRESULT ConnectSink();
    void DisconnectSink();

    COleControlContainer* m_pCtrlCont;
    CWnd* m_pWndCtrl = nullptr;
    HWND m_hWnd = nullptr;  // the control's window
    UINT m_nID = 0;
    CRect m_rect;
    CLSID m_clsid = CLSID_NULL;
    LPOLEOBJECT m_pObject = nullptr;
    LPOLEINPLACEOBJECT m_pInPlaceObject = nullptr;
    LPOLEINPLACEACTIVEOBJECT m_pActiveObject = nullptr;  // set by the control when it is UI-active
    IID m_iidEvents = IID_NULL;
    DWORD m_dwEventSink = 0;
    IConnectionPoint* m_pEventPoint = nullptr;
    DWORD m_dwMiscStatus = 0;
    BOOL m_bInPlaceActive = FALSE;
    BOOL m_bUIActive = FALSE;

protected:
    DECLARE_INTERFACE_MAP()

public:
    BEGIN_INTERFACE_PART(OleClientSite, IOleClientSite)
        STDMETHOD(SaveObject)();
        STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk);
        STDMETHOD(GetContainer)(IOleContainer** ppContainer);
        STDMETHOD(ShowObject)();
        STDMETHOD(OnShowWindow)(BOOL fShow);
        STDMETHOD(RequestNewObjectLayout)();
    END_INTERFACE_PART(OleClientSite)

    BEGIN_INTERFACE_PART(OleIPSite, IOleInPlaceSite)
        STDMETHOD(GetWindow)(HWND* phwnd);
        STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode);
        STDMETHOD(CanInPlaceActivate)();
        STDMETHOD(OnInPlaceActivate)();
        STDMETHOD(OnUIActivate)();
        STDMETHOD(GetWindowContext)(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                    LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo);
        STDMETHOD(Scroll)(SIZE scrollExtant);
        STDMETHOD(OnUIDeactivate)(BOOL fUndoable);
        STDMETHOD(OnInPlaceDeactivate)();
        STDMETHOD(DiscardUndoState)();
        STDMETHOD(DeactivateAndUndo)();
        STDMETHOD(OnPosRectChange)(LPCRECT lprcPosRect);
    END_INTERFACE_PART(OleIPSite)

    BEGIN_INTERFACE_PART(OleControlSite, IOleControlSite)
        STDMETHOD(OnControlInfoChanged)();
        STDMETHOD(LockInPlaceActive)(BOOL fLock);
        STDMETHOD(GetExtendedControl)(IDispatch** ppDisp);
        STDMETHOD(TransformCoords)(POINTL* pPtlHimetric, POINTF* pPtfContainer, DWORD dwFlags);
        STDMETHOD(TranslateAccelerator)(LPMSG lpMsg, DWORD grfModifiers);
        STDMETHOD(OnFocus)(BOOL fGotFocus);
        STDMETHOD(ShowPropertyFrame)();
    END_INTERFACE_PART(OleControlSite)

    BEGIN_INTERFACE_PART(AmbientProps, IDispatch)
        STDMETHOD(GetTypeInfoCount)(UINT* pctinfo);
        STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
        STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId);
        STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                          VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
    END_INTERFACE_PART(AmbientProps)

    // Answers IUnknown, IDispatch and the event interface only (not part of the interface map).
    BEGIN_INTERFACE_PART(EventSink, IDispatch)
        STDMETHOD(GetTypeInfoCount)(UINT* pctinfo);
        STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
        STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId);
        STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                          VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);
    END_INTERFACE_PART(EventSink)
};
