// ATL's owning COM interface pointer.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <memory>

namespace ATL {

template <class T>
class CComPtr {
public:
    CComPtr() noexcept : p(nullptr) {}
    // Takes a reference of its own; the caller keeps theirs.
    CComPtr(T* lp) noexcept : p(lp) {
        if (p) p->AddRef();
    }
    CComPtr(const CComPtr& lp) noexcept : CComPtr(lp.p) {}
    // Moves the reference without AddRef or Release and leaves the source empty.
    CComPtr(CComPtr&& lp) noexcept : p(lp.p) { lp.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* lp) noexcept {
        if (lp != p) {
            // AddRef comes before the old pointer is released, so lp stays alive even if old held
            // the last reference keeping it alive; equal pointers are skipped so the count is not
            // disturbed.
            if (lp) lp->AddRef();
            T* old = p;
            p = lp;
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& lp) noexcept { return *this = lp.p; }
    CComPtr& operator=(CComPtr&& lp) noexcept {
        if (this != std::addressof(lp)) {
            Release();
            p = lp.p;
            lp.p = nullptr;
        }
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    T* operator->() const noexcept { return p; }
    // For out-parameters; the pointer must be empty.
    T** operator&() noexcept { return &p; }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator==(T* lp) const noexcept { return p == lp; }
    bool operator!=(T* lp) const noexcept { return p != lp; }

    void Release() noexcept {
        T* old = p;
        if (old) {
            // p is cleared before Release, so code that runs while the old object is destroyed and
            // reaches this pointer finds it empty.
            p = nullptr;
            old->Release();
        }
    }
    // Adopts lp's reference without AddRef.
    void Attach(T* lp) noexcept {
        if (p) p->Release();
        p = lp;
    }
    // The returned reference now belongs to the caller, who must release it.
    T* Detach() noexcept {
        T* old = p;
        p = nullptr;
        return old;
    }
    HRESULT CopyTo(T** ppT) const noexcept {
        if (!ppT) return E_POINTER;
        *ppT = p;
        // The caller receives a reference of its own; an empty pointer yields null and S_OK.
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }
    // True when both pointers lead to the same COM object (compared by IUnknown).
    bool IsEqualObject(IUnknown* pOther) const noexcept {
        if (!p && !pOther) return true;
        if (!p || !pOther) return false;
        // Per COM identity, querying any interface of one object for IUnknown yields the same
        // pointer; a failed query leaves a null, which makes the result false.
        CComPtr<IUnknown> a, b;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        return a && a == b.p;
    }

    HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter = nullptr,
                             DWORD dwClsContext = CLSCTX_ALL) noexcept {
        // The held object is released before creating, so it is dropped even when creation fails.
        Release();
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR szProgID, IUnknown* pUnkOuter = nullptr,
                             DWORD dwClsContext = CLSCTX_ALL) noexcept {
        CLSID clsid;
        HRESULT hr = ::CLSIDFromProgID(szProgID, &clsid);
        if (FAILED(hr)) {
            // A ProgID that does not resolve also empties the pointer, just as failed creation
            // does.
            Release();
            return hr;
        }
        return CoCreateInstance(clsid, pUnkOuter, dwClsContext);
    }

    // The one owned reference, or null.
    T* p;
};

}  // namespace ATL
