// Reference counting and a QueryInterface over a table of interfaces, for the stand-in's objects.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <utility>

// First base of each object (a later base makes GCC warn wrongly about "delete this").
class ComObject {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

protected:
    typedef std::initializer_list<std::pair<const IID*, void*>> InterfaceTable;
    HRESULT Query(REFIID riid, void** ppv, InterfaceTable interfaces) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        for (const auto& entry : interfaces) {
            if (InlineIsEqualGUID(riid, IID_IUnknown) || InlineIsEqualGUID(riid, *entry.first)) {
                *ppv = entry.second;
                AddRefObject();
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }

public:
    ULONG AddRefObject() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG ReleaseObject() {
        LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    LONG m_refs = 1;
};

#define COMOBJECT_IUNKNOWN                                                 \
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); }     \
    STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }

// A strong reference to one of the stand-in's own objects (by its C++ type).
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : m_p(adopted) {}
    Ref(const Ref& other) : m_p(other.m_p) { if (m_p) m_p->AddRefObject(); }
    Ref& operator=(const Ref& other) {
        Ref copy(other);
        std::swap(m_p, copy.m_p);
        return *this;
    }
    ~Ref() { if (m_p) m_p->ReleaseObject(); }
    static Ref Share(T* p) {
        if (p) p->AddRefObject();
        return Ref(p);
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset() { Ref().swap(*this); }
    void swap(Ref& other) { std::swap(m_p, other.m_p); }

private:
    T* m_p = nullptr;
};
