// ATL's interface pointer that queries for its interface when assigned another one.
#pragma once

#include "CComPtr.h"

namespace ATL {

// piid may be left out when T carries its IID (__uuidof).
template <class T, const IID* piid = nullptr>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept {}
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<T>(lp.p) {}
    CComQIPtr(IUnknown* lp) noexcept { Query(lp); }

    CComQIPtr& operator=(T* lp) noexcept {
        CComPtr<T>::operator=(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& lp) noexcept {
        CComPtr<T>::operator=(lp.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* lp) noexcept {
        CComQIPtr tmp(lp);
        this->Attach(tmp.Detach());
        return *this;
    }

    static const IID& Iid() noexcept {
        const IID* p = GivenIid();
        return p ? *p : __uuidof(T);
    }

private:
    static const IID* GivenIid() noexcept { return piid; }
    void Query(IUnknown* lp) noexcept {
        if (lp) lp->QueryInterface(Iid(), reinterpret_cast<void**>(&this->p));
    }
};

// Querying IUnknown for IUnknown is plain assignment.
template <>
class CComQIPtr<IUnknown, nullptr> : public CComPtr<IUnknown> {
public:
    CComQIPtr() noexcept {}
    CComQIPtr(IUnknown* lp) noexcept : CComPtr<IUnknown>(lp) {}
    CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<IUnknown>(lp.p) {}
    CComQIPtr& operator=(IUnknown* lp) noexcept {
        CComPtr<IUnknown>::operator=(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& lp) noexcept {
        CComPtr<IUnknown>::operator=(lp.p);
        return *this;
    }
};

}  // namespace ATL
