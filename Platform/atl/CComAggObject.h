// ATL's aggregatable object: the inner object of an aggregate. Its own IUnknown (this class)
// counts references; the class's interfaces (CComContainedObject) delegate to the outer object.
#pragma once

#include "CAtlModule.h"
#include "CComObjectRootEx.h"

namespace ATL {

template <class Base>
class CComContainedObject : public Base {
public:
    typedef Base _BaseClass;

    explicit CComContainedObject(void* pv) noexcept { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }

    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->OuterQueryInterface(iid, ppvObject);
    }
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

template <class contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    explicit CComAggObject(void* pv) : m_contained(pv) {
        if (_pAtlModule) _pAtlModule->Lock();
    }
    virtual ~CComAggObject() {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
        if (_pAtlModule) _pAtlModule->Unlock();
    }
    CComAggObject(const CComAggObject&) = delete;
    CComAggObject& operator=(const CComAggObject&) = delete;

    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }
    // The inner object's count lives in this object (the contained object's field holds the
    // outer object), so this object protects the construction itself.
    void InternalFinalConstructAddRef() { this->InternalAddRef(); }
    void InternalFinalConstructRelease() { this->InternalRelease(); }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    // IUnknown is this object itself (the outer object's private handle on its inner object);
    // every other interface is the class's own, delegating to the outer object.
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (InlineIsEqualGUID(iid, IID_IUnknown)) {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }

    CComContainedObject<contained> m_contained;
};

}  // namespace ATL
