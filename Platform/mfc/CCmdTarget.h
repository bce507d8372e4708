// The base of everything that receives commands or control events, or implements COM
// interfaces through an interface map.
#pragma once

#include <windows.h>
#include <objbase.h>
#include "AfxEventSinkMap.h"
#include "AfxInterfaceMap.h"
#include "AfxMessageMap.h"
#include "CObject.h"

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() noexcept : m_dwRef(1) {}

    // Commands (CN_COMMAND; pExtra unused) and update requests (CN_UPDATE_COMMAND_UI; pExtra is
    // the CCmdUI*) by this object's message maps. With pHandlerInfo the handler is only looked
    // up, not called. TRUE: handled (or found).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    // A control's event, by this object's event sink maps. *phr: the result for the control.
    // FALSE: no entry handled it.
    virtual BOOL OnEvent(UINT idCtrl, DISPID dispid, DISPPARAMS* pDispParams, HRESULT* phr);

    // COM through the interface maps. The object starts with one reference; the last Release
    // calls OnFinalRelease, which deletes it.
    DWORD ExternalAddRef() { return InternalAddRef(); }
    DWORD ExternalRelease() { return InternalRelease(); }
    DWORD ExternalQueryInterface(const void* iid, LPVOID* ppvObj) { return InternalQueryInterface(iid, ppvObj); }
    DWORD InternalAddRef();
    DWORD InternalRelease();
    DWORD InternalQueryInterface(const void* iid, LPVOID* ppvObj);
    // The nested object that answers iid (not AddRef'd), or null.
    LPUNKNOWN GetInterface(const void* iid);
    virtual void OnFinalRelease();

    LONG m_dwRef;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_INTERFACEMAP* GetThisInterfaceMap();
    virtual const AFX_INTERFACEMAP* GetInterfaceMap() const;
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap();
    virtual const AFX_EVENTSINKMAP* GetEventSinkMap() const;

    // The handler of a window message in this object's maps (0 never matches), or null.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};
