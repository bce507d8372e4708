/*
 * Answers URL-action queries: ProcessUrlAction allows every action in the ActiveX and scripting
 * ranges and refuses the rest, while QueryCustomPolicy answers the object-safety key with allow
 * and leaves any other key to the default action.
 */
#include "HostSecurityManager.h"

#include "StandInGuids.h"

namespace {

bool Allowed(DWORD action) {
    return (action >= URLACTION_ACTIVEX_MIN && action <= URLACTION_ACTIVEX_MAX) ||
           (action >= URLACTION_SCRIPT_MIN && action <= URLACTION_SCRIPT_MAX);
}

}  // namespace

STDMETHODIMP HostSecurityManager::QueryInterface(REFIID riid, void** ppv) {
    return Query(riid, ppv,
                 {{&IID_IInternetHostSecurityManager, static_cast<IInternetHostSecurityManager*>(this)}});
}

STDMETHODIMP HostSecurityManager::GetSecurityId(BYTE*, DWORD*, DWORD_PTR) { return E_NOTIMPL; }

STDMETHODIMP HostSecurityManager::ProcessUrlAction(DWORD dwAction, BYTE* pPolicy, DWORD cbPolicy, BYTE*, DWORD,
                                                   DWORD, DWORD) {
    const DWORD policy = Allowed(dwAction) ? URLPOLICY_ALLOW : URLPOLICY_DISALLOW;
    // The policy is written only when the caller's buffer holds a DWORD; S_FALSE tells the caller
    // the action is refused.
    if (pPolicy && cbPolicy >= sizeof(DWORD)) memcpy(pPolicy, &policy, sizeof(policy));
    return policy == URLPOLICY_ALLOW ? S_OK : S_FALSE;
}

STDMETHODIMP HostSecurityManager::QueryCustomPolicy(REFGUID guidKey, BYTE** ppPolicy, DWORD* pcbPolicy, BYTE*, DWORD,
                                                    DWORD) {
    if (!ppPolicy || !pcbPolicy) return E_POINTER;
    *ppPolicy = nullptr;
    *pcbPolicy = 0;
    if (!InlineIsEqualGUID(guidKey, kConfirmObjectSafety)) return INET_E_DEFAULT_ACTION;
    // Allocated with CoTaskMemAlloc because the caller owns the policy buffer and frees it.
    auto* policy = static_cast<DWORD*>(CoTaskMemAlloc(sizeof(DWORD)));
    if (!policy) return E_OUTOFMEMORY;
    *policy = URLPOLICY_ALLOW;
    *ppPolicy = reinterpret_cast<BYTE*>(policy);
    *pcbPolicy = sizeof(DWORD);
    return S_OK;
}
