/*
 * Dispatches commands, window messages and control events through chains of static maps, and gives
 * objects COM reference counting and interface lookup. Each map comes from a virtual getter and
 * links to its base class's map through pfnGetBaseMap, so a search walks from the most derived
 * class's entries to CCmdTarget's own and stops at the first match. Each map's entry array ends
 * with an entry whose pfn or piid is null. OnCmdMsg and OnEvent call the handlers they find, while
 * FindMessageEntry only returns the entry. Reference counting starts at one and ends in
 * OnFinalRelease.
 */
#include "CCmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The terminating entry alone: CCmdTarget handles nothing itself, and a null base link ends
    // every chain here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_INTERFACEMAP* CCmdTarget::GetThisInterfaceMap() {
    static const AFX_INTERFACEMAP_ENTRY entries[] = {{nullptr, 0}};
    static const AFX_INTERFACEMAP map = {nullptr, entries};
    return &map;
}
const AFX_INTERFACEMAP* CCmdTarget::GetInterfaceMap() const { return GetThisInterfaceMap(); }

const AFX_EVENTSINKMAP* CCmdTarget::GetThisEventSinkMap() {
    static const AFX_EVENTSINKMAP_ENTRY entries[] = {{0, 0, nullptr}};
    static const AFX_EVENTSINKMAP map = {nullptr, entries};
    return &map;
}
const AFX_EVENTSINKMAP* CCmdTarget::GetEventSinkMap() const { return GetThisEventSinkMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    // A derived class's entries are tried before its base's, so a derived handler hides a base
    // handler for the same message.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* p = pMap->lpEntries; p->pfn; ++p) {
            if (p->pnRegisteredMessage) {
                // A registered message matches only once its id is known.
                if (*p->pnRegisteredMessage != 0 && *p->pnRegisteredMessage == nMessage) return p;
                continue;
            }
            if (p->nMessage != nMessage) continue;
            // Commands and notifications must also match the code and fall in the entry's id
            // range; for example an entry for ids 100 to 110 matches 105. Any other message
            // matches on its number alone.
            if (nMessage == WM_COMMAND || nMessage == WM_NOTIFY) {
                if (p->nCode != nCode || nID < p->nID || nID > p->nLastID) continue;
            }
            return p;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT code = static_cast<UINT>(nCode);
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* p = pMap->lpEntries; p->pfn; ++p) {
            // Only plain WM_COMMAND entries with the same notification code can handle a command;
            // registered-message entries never do.
            if (p->pnRegisteredMessage || p->nMessage != WM_COMMAND || p->nCode != code) continue;
            if (nID < p->nID || nID > p->nLastID) continue;
            // Lookup only: the first matching handler is reported and not called, which lets
            // CCmdUI::DoUpdate ask whether a command has a handler.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                pHandlerInfo->pfn = p->pfn;
                return TRUE;
            }
            if (nCode == CN_UPDATE_COMMAND_UI) {
                // An update handler gets the CCmdUI through the lParam slot, and it always ends
                // the search.
                p->pfn(this, nID, reinterpret_cast<LPARAM>(pExtra));
                return TRUE;
            }
            // An ON_COMMAND_EX handler may decline; the search goes on.
            if (p->pfn(this, nID, 0)) return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnEvent(UINT idCtrl, DISPID dispid, DISPPARAMS* pDispParams, HRESULT* phr) {
    // With no arguments, handlers receive an empty DISPPARAMS rather than null.
    static DISPPARAMS none = {nullptr, nullptr, 0, 0};
    if (!pDispParams) pDispParams = &none;
    for (const AFX_EVENTSINKMAP* pMap = GetEventSinkMap(); pMap;
         pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_EVENTSINKMAP_ENTRY* p = pMap->lpEntries; p->pfn; ++p) {
            if (p->nCtlID != idCtrl || p->dispid != dispid) continue;
            *phr = S_OK;
            if (p->pfn(this, pDispParams, phr)) return TRUE;
        }
    }
    return FALSE;
}

DWORD CCmdTarget::InternalAddRef() { return static_cast<DWORD>(InterlockedIncrement(&m_dwRef)); }

DWORD CCmdTarget::InternalRelease() {
    // The decremented value is kept in a local because the object may be deleted when the count
    // reaches zero, so m_dwRef must not be read again.
    LONG n = InterlockedDecrement(&m_dwRef);
    if (n == 0) OnFinalRelease();
    return static_cast<DWORD>(n);
}

void CCmdTarget::OnFinalRelease() { delete this; }

LPUNKNOWN CCmdTarget::GetInterface(const void* iid) {
    const IID& riid = *static_cast<const IID*>(iid);
    // IUnknown is answered by the first entry found, which is the first entry of the most derived
    // map that has one.
    bool bUnknown = InlineIsEqualGUID(riid, IID_IUnknown) != 0;
    BYTE* pThis = reinterpret_cast<BYTE*>(this);
    for (const AFX_INTERFACEMAP* pMap = GetInterfaceMap(); pMap;
         pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_INTERFACEMAP_ENTRY* p = pMap->pEntry; p->piid; ++p) {
            if (bUnknown || InlineIsEqualGUID(*p->piid, riid))
                return reinterpret_cast<LPUNKNOWN>(pThis + p->nOffset);
        }
    }
    return nullptr;
}

DWORD CCmdTarget::InternalQueryInterface(const void* iid, LPVOID* ppvObj) {
    if (!ppvObj) return static_cast<DWORD>(E_POINTER);
    LPUNKNOWN pUnk = GetInterface(iid);
    *ppvObj = pUnk;
    if (!pUnk) return static_cast<DWORD>(E_NOINTERFACE);
    // The count is kept on the outer object, whichever nested interface was returned.
    InternalAddRef();
    return static_cast<DWORD>(S_OK);
}
