// Interface maps: a CCmdTarget class implements COM interfaces as nested objects
// (BEGIN_INTERFACE_PART ... END_INTERFACE_PART, named X<part> and held as m_x<part>) and lists
// them with the interface id each answers. The nested objects share the outer object's
// reference count; METHOD_PROLOGUE gives a nested object's method the outer object as pThis.
//
// In the class:
//     DECLARE_INTERFACE_MAP()
//     BEGIN_INTERFACE_PART(DocHostShowUI, IDocHostShowUI)
//         STDMETHOD(ShowMessage)(...);
//     END_INTERFACE_PART(DocHostShowUI)
// In the source:
//     BEGIN_INTERFACE_MAP(CMySite, COleControlSite)
//         INTERFACE_PART(CMySite, IID_IDocHostShowUI, DocHostShowUI)
//     END_INTERFACE_MAP()
//     STDMETHODIMP_(ULONG) CMySite::XDocHostShowUI::AddRef() {
//         METHOD_PROLOGUE_EX_(CMySite, DocHostShowUI)
//         return pThis->ExternalAddRef();
//     }
// IID_IUnknown answers the first interface of the most derived map that has one.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <stddef.h>

struct AFX_INTERFACEMAP_ENTRY {
    const IID* piid;  // null ends the map
    size_t nOffset;   // of the nested object inside the class
};

struct AFX_INTERFACEMAP {
    const AFX_INTERFACEMAP* (*pfnGetBaseMap)();
    const AFX_INTERFACEMAP_ENTRY* pEntry;
};

// Where a nested object lies inside its class (the classes are not standard-layout, so
// offsetof does not apply; no virtual bases are involved, so the position is fixed).
template <class C, class M>
size_t AfxNestedOffset(M C::*pm) noexcept {
    alignas(C) static char storage[sizeof(C)];
    C* p = reinterpret_cast<C*>(storage);
    return static_cast<size_t>(reinterpret_cast<char*>(&(p->*pm)) - storage);
}
#define AFX_NESTED_OFFSET(theClass, member) AfxNestedOffset(&theClass::member)

#define DECLARE_INTERFACE_MAP()                             \
protected:                                                  \
    static const AFX_INTERFACEMAP* GetThisInterfaceMap();   \
    const AFX_INTERFACEMAP* GetInterfaceMap() const override;

#define BEGIN_INTERFACE_MAP(theClass, baseClass)                                             \
    const AFX_INTERFACEMAP* theClass::GetInterfaceMap() const { return GetThisInterfaceMap(); } \
    const AFX_INTERFACEMAP* theClass::GetThisInterfaceMap() {                               \
        using ThisClass [[maybe_unused]] = theClass;                                                        \
        typedef baseClass TheBaseClass;                                                      \
        static const AFX_INTERFACEMAP_ENTRY _interfaceEntries[] = {
#define INTERFACE_PART(theClass, iid, localClass) {&(iid), AFX_NESTED_OFFSET(theClass, m_x##localClass)},
#define END_INTERFACE_MAP()                                                                         \
    {nullptr, 0}                                                                                    \
    }                                                                                               \
    ;                                                                                               \
    static const AFX_INTERFACEMAP interfaceMap = {&TheBaseClass::GetThisInterfaceMap, _interfaceEntries}; \
    return &interfaceMap;                                                                           \
    }

#define BEGIN_INTERFACE_PART(localClass, baseClass)                        \
    class X##localClass : public baseClass {                               \
    public:                                                                \
        STDMETHOD_(ULONG, AddRef)();                                       \
        STDMETHOD_(ULONG, Release)();                                      \
        STDMETHOD(QueryInterface)(REFIID iid, LPVOID * ppvObj);
#define END_INTERFACE_PART(localClass) \
    }                                  \
    m_x##localClass;                   \
    friend class X##localClass;

// In a nested object's method: pThis, the object that holds it.
#define METHOD_PROLOGUE_EX_(theClass, localClass)                                               \
    theClass* pThis = reinterpret_cast<theClass*>(reinterpret_cast<BYTE*>(this) -               \
                                                  AFX_NESTED_OFFSET(theClass, m_x##localClass)); \
    (void)pThis;
#define METHOD_PROLOGUE_EX(theClass, localClass) METHOD_PROLOGUE_EX_(theClass, localClass)
#define METHOD_PROLOGUE(theClass, localClass) METHOD_PROLOGUE_EX_(theClass, localClass)
