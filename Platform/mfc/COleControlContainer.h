// The ActiveX controls of one window (the view): their sites, and the in-place frame the
// controls see (menus and border space are not negotiated: the container keeps its own).
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <vector>
#include "CCmdTarget.h"

class CFile;
class COleControlSite;
class CWnd;

class COleControlContainer : public CCmdTarget {
public:
    explicit COleControlContainer(CWnd* pWnd) noexcept;
    ~COleControlContainer() override;

    // Creates a control through the window's CreateControlSite (or a plain COleControlSite).
    BOOL CreateControl(CWnd* pWndCtrl, REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       UINT nID, CFile* pPersist = nullptr, BOOL bStorage = FALSE, BSTR bstrLicKey = nullptr,
                       COleControlSite** ppNewSite = nullptr);
    // The site of control nID, or null.
    COleControlSite* FindItem(UINT nID) const;
    // Closes and releases one site / every site.
    void DestroySite(COleControlSite* pSite);
    void DestroyAllSites();

    CWnd* m_pWnd;
    std::vector<COleControlSite*> m_sites;
    COleControlSite* m_pSiteUIActive = nullptr;

protected:
    DECLARE_INTERFACE_MAP()

public:
    BEGIN_INTERFACE_PART(OleIPFrame, IOleInPlaceFrame)
        STDMETHOD(GetWindow)(HWND* phwnd);
        STDMETHOD(ContextSensitiveHelp)(BOOL fEnterMode);
        STDMETHOD(GetBorder)(LPRECT lprectBorder);
        STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS pborderwidths);
        STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS pborderwidths);
        STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName);
        STDMETHOD(InsertMenus)(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths);
        STDMETHOD(SetMenu)(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject);
        STDMETHOD(RemoveMenus)(HMENU hmenuShared);
        STDMETHOD(SetStatusText)(LPCOLESTR pszStatusText);
        STDMETHOD(EnableModeless)(BOOL fEnable);
        STDMETHOD(TranslateAccelerator)(LPMSG lpmsg, WORD wID);
    END_INTERFACE_PART(OleIPFrame)

    BEGIN_INTERFACE_PART(OleContainer, IOleContainer)
        STDMETHOD(ParseDisplayName)(IBindCtx* pbc, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut);
        STDMETHOD(EnumObjects)(DWORD grfFlags, IEnumUnknown** ppenum);
        STDMETHOD(LockContainer)(BOOL fLock);
    END_INTERFACE_PART(OleContainer)
};
