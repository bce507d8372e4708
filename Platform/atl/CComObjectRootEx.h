// ATL's object root: the reference count (or the outer object of an aggregate), the construction
// hooks and the table-driven QueryInterface behind the COM map macros.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <limits.h>
#include "CComSingleThreadModel.h"

namespace ATL {

// One row of a COM map: an interface and the offset of its vtable inside the class.
struct _ATL_INTMAP_ENTRY {
    const IID* piid;
    DWORD_PTR dw;
};

class CComObjectRootBase {
public:
    CComObjectRootBase() noexcept : m_dwRef(0) {}

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    // DECLARE_PROTECT_FINAL_CONSTRUCT replaces these in a class.
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}
    void SetVoid(void*) {}

    // For the inner object of an aggregate.
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

    // IUnknown is answered with the first entry, which must therefore derive from IUnknown.
    static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                 void** ppvObject) {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (!pThis || !pEntries || !pEntries->piid) return E_NOINTERFACE;
        const bool bUnknown = InlineIsEqualGUID(iid, IID_IUnknown) != 0;
        for (const _ATL_INTMAP_ENTRY* p = pEntries; p->piid; ++p) {
            if (bUnknown || InlineIsEqualGUID(iid, *p->piid)) {
                IUnknown* pUnk = reinterpret_cast<IUnknown*>(static_cast<BYTE*>(pThis) + p->dw);
                pUnk->AddRef();
                *ppvObject = pUnk;
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }

    union {
        long m_dwRef;
        IUnknown* m_pOuterUnknown;
    };
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    typedef ThreadModel _ThreadModel;

    ULONG InternalAddRef() { return _ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return _ThreadModel::Decrement(&m_dwRef); }
    void Lock() {}
    void Unlock() {}
};

}  // namespace ATL

// MSVC leaves out the vtable of abstract classes with this; nothing to do here.
#ifndef ATL_NO_VTABLE
#define ATL_NO_VTABLE
#endif

// The offset of a base class inside a derived class.
#define offsetofclass(base, derived) \
    (reinterpret_cast<DWORD_PTR>(static_cast<base*>(reinterpret_cast<derived*>(8))) - 8)

#define BEGIN_COM_MAP(x)                                                                              \
public:                                                                                               \
    typedef x _ComMapClass;                                                                           \
    IUnknown* _GetRawUnknown() {                                                                      \
        return reinterpret_cast<IUnknown*>(reinterpret_cast<BYTE*>(this) + _GetEntries()->dw);        \
    }                                                                                                 \
    IUnknown* GetUnknown() { return _GetRawUnknown(); }                                               \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                                   \
        return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);                     \
    }                                                                                                 \
    static const ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries() {                                       \
        static const ATL::_ATL_INTMAP_ENTRY _entries[] = {
#define COM_INTERFACE_ENTRY(x) {&__uuidof(x), offsetofclass(x, _ComMapClass)},
#define COM_INTERFACE_ENTRY_IID(iid, x) {&(iid), offsetofclass(x, _ComMapClass)},
// x reached through its base x2, for an interface that several bases derive from (IDispatch).
#define COM_INTERFACE_ENTRY2(x, x2) \
    {&__uuidof(x), reinterpret_cast<DWORD_PTR>(static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - 8},
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2) \
    {&(iid), reinterpret_cast<DWORD_PTR>(static_cast<x*>(static_cast<x2*>(reinterpret_cast<_ComMapClass*>(8)))) - 8},
#define END_COM_MAP()                                                     \
    {nullptr, 0}};                                                        \
        return _entries;                                                  \
    }                                                                     \
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                         \
    virtual ULONG STDMETHODCALLTYPE Release() = 0;                        \
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;

// Keeps the object alive while FinalConstruct hands out and releases references to itself.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                      \
    void InternalFinalConstructAddRef() { InternalAddRef(); }  \
    void InternalFinalConstructRelease() { InternalRelease(); }
