// Event sink maps: a window that holds ActiveX controls lists the controls' events it handles,
// by control id and DISPID. Each entry holds a small call that unpacks the event's arguments for
// the member function it names (checked against the VTS_ list by count).
//
//     DECLARE_EVENTSINK_MAP()                                           (in the class)
//     BEGIN_EVENTSINK_MAP(CMyView, CHtmlView)                           (in the source)
//         ON_EVENT(CMyView, AFX_IDW_PANE_FIRST, 264, OnWindowSetLeft, VTS_I4)
//     END_EVENTSINK_MAP()
//
// Handler parameter types and the event arguments they accept (one level of VT_BYREF is read):
//   long, short    VT_I4 / VT_I2 or anything VariantChangeType converts
//   BOOL (int)     VT_BOOL (TRUE when non-zero) or anything converted to VT_I4
//   LPCTSTR        a BSTR, converted to 8-bit text (null BSTR: "")
//   BSTR           the BSTR itself
//   LPDISPATCH, LPUNKNOWN   the interface (not AddRef'd for the call)
//   VARIANT*       the VARIANT a VT_BYREF|VT_VARIANT argument points to, else the argument itself
//   VARIANT_BOOL*  a VT_BYREF|VT_BOOL argument (null otherwise)
// The handler returns void (the event is handled) or BOOL (FALSE lets base maps see it).
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <string.h>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

class CCmdTarget;

typedef BOOL (*AFX_EVENTSINK_PMSG)(CCmdTarget* pTarget, DISPPARAMS* pDispParams, HRESULT* phr);

struct AFX_EVENTSINKMAP_ENTRY {
    UINT nCtlID;
    DISPID dispid;
    AFX_EVENTSINK_PMSG pfn;  // null ends the map
};

struct AFX_EVENTSINKMAP {
    const AFX_EVENTSINKMAP* (*pfnGetBaseMap)();
    const AFX_EVENTSINKMAP_ENTRY* lpEntries;
};

// Parameter type codes of ON_EVENT's last argument.
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PBSTR "\x48"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"

namespace AfxEvent {

// The argument itself, or what one level of VT_BYREF|VT_VARIANT points to.
inline VARIANTARG* Deref(VARIANTARG* p) noexcept {
    return (V_VT(p) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(p)) ? V_VARIANTREF(p) : p;
}

template <class T>
struct Arg;

template <>
struct Arg<long> {
    long value = 0;
    bool ok = false;
    explicit Arg(VARIANTARG* p) {
        VARIANT v;
        VariantInit(&v);
        ok = SUCCEEDED(VariantChangeType(&v, Deref(p), 0, VT_I4));
        if (ok) value = V_I4(&v);
    }
    long Get() const noexcept { return value; }
};
template <>
struct Arg<short> {
    short value = 0;
    bool ok = false;
    explicit Arg(VARIANTARG* p) {
        VARIANT v;
        VariantInit(&v);
        ok = SUCCEEDED(VariantChangeType(&v, Deref(p), 0, VT_I2));
        if (ok) value = V_I2(&v);
    }
    short Get() const noexcept { return value; }
};
template <>
struct Arg<int> {
    int value = 0;
    bool ok = false;
    explicit Arg(VARIANTARG* p) {
        VARIANTARG* q = Deref(p);
        if (V_VT(q) == VT_BOOL) {
            value = V_BOOL(q) != VARIANT_FALSE ? TRUE : FALSE;
            ok = true;
        } else if (V_VT(q) == (VT_BYREF | VT_BOOL) && V_BOOLREF(q)) {
            value = *V_BOOLREF(q) != VARIANT_FALSE ? TRUE : FALSE;
            ok = true;
        } else {
            Arg<long> l(q);
            value = static_cast<int>(l.value);
            ok = l.ok;
        }
    }
    int Get() const noexcept { return value; }
};
template <>
struct Arg<BSTR> {
    BSTR value = nullptr;
    bool ok = false;
    explicit Arg(VARIANTARG* p) {
        VARIANTARG* q = Deref(p);
        if (V_VT(q) == VT_BSTR) {
            value = V_BSTR(q);
            ok = true;
        } else if (V_VT(q) == (VT_BYREF | VT_BSTR) && V_BSTRREF(q)) {
            value = *V_BSTRREF(q);
            ok = true;
        }
    }
    BSTR Get() const noexcept { return value; }
};
template <>
struct Arg<const char*> {
    std::string text;
    bool ok = false;
    explicit Arg(VARIANTARG* p) {
        Arg<BSTR> b(p);
        ok = b.ok;
        if (!ok || !b.value) return;
        int cch = static_cast<int>(SysStringLen(b.value));
        int n = WideCharToMultiByte(CP_ACP, 0, b.value, cch, nullptr, 0, nullptr, nullptr);
        if (n <= 0) return;
        text.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_ACP, 0, b.value, cch, &text[0], n, nullptr, nullptr);
    }
    const char* Get() const noexcept { return text.c_str(); }
};
template <>
struct Arg<IDispatch*> {
    IDispatch* value = nullptr;
    bool ok = false;
    explicit Arg(VARIANTARG* p) {
        VARIANTARG* q = Deref(p);
        if (V_VT(q) == VT_DISPATCH || V_VT(q) == VT_UNKNOWN) {
            value = V_VT(q) == VT_DISPATCH ? V_DISPATCH(q) : nullptr;
            ok = true;
        } else if (V_VT(q) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(q)) {
            value = *V_DISPATCHREF(q);
            ok = true;
        } else if (V_VT(q) == VT_EMPTY || V_VT(q) == VT_NULL) {
            ok = true;
        }
    }
    IDispatch* Get() const noexcept { return value; }
};
template <>
struct Arg<IUnknown*> {
    IUnknown* value = nullptr;
    bool ok = false;
    explicit Arg(VARIANTARG* p) {
        VARIANTARG* q = Deref(p);
        if (V_VT(q) == VT_DISPATCH || V_VT(q) == VT_UNKNOWN) {
            value = V_UNKNOWN(q);
            ok = true;
        } else if (V_VT(q) == VT_EMPTY || V_VT(q) == VT_NULL) {
            ok = true;
        }
    }
    IUnknown* Get() const noexcept { return value; }
};
template <>
struct Arg<VARIANT*> {
    VARIANT* value;
    bool ok = true;
    explicit Arg(VARIANTARG* p) : value(Deref(p)) {}
    VARIANT* Get() const noexcept { return value; }
};
template <>
struct Arg<VARIANT_BOOL*> {
    VARIANT_BOOL* value = nullptr;
    bool ok = true;
    explicit Arg(VARIANTARG* p) {
        VARIANTARG* q = Deref(p);
        if (V_VT(q) == (VT_BYREF | VT_BOOL)) value = V_BOOLREF(q);
    }
    VARIANT_BOOL* Get() const noexcept { return value; }
};

template <class F>
struct Handler;
template <class C, class R, class... A>
struct Handler<R (C::*)(A...)> {
    typedef C Class;
    static constexpr size_t kArgs = sizeof...(A);

    template <auto pmf, size_t... I>
    static BOOL Call(CCmdTarget* p, DISPPARAMS* pdp, HRESULT* phr, std::index_sequence<I...>) {
        // Arguments arrive last first.
        VARIANTARG* args = pdp->rgvarg;
        UINT n = pdp->cArgs;
        if (n < sizeof...(A) || (sizeof...(A) > 0 && !args)) {
            *phr = DISP_E_BADPARAMCOUNT;
            return TRUE;
        }
        std::tuple<Arg<A>...> unpacked{Arg<A>(&args[n - 1 - I])...};
        bool ok = (true && ... && std::get<I>(unpacked).ok);
        if (!ok) {
            *phr = DISP_E_TYPEMISMATCH;
            return TRUE;
        }
        C* self = static_cast<C*>(p);
        if constexpr (std::is_same<R, void>::value) {
            (self->*pmf)(std::get<I>(unpacked).Get()...);
            return TRUE;
        } else {
            return (self->*pmf)(std::get<I>(unpacked).Get()...) ? TRUE : FALSE;
        }
    }
};

template <auto pmf>
BOOL Invoke(CCmdTarget* p, DISPPARAMS* pdp, HRESULT* phr) {
    typedef Handler<decltype(pmf)> H;
    return H::template Call<pmf>(p, pdp, phr, std::make_index_sequence<H::kArgs>());
}

// The entry's call, once its VTS_ list has as many codes as the handler has parameters.
template <size_t nVts, class F>
constexpr AFX_EVENTSINK_PMSG Checked(AFX_EVENTSINK_PMSG pfn) {
    static_assert(nVts == Handler<F>::kArgs, "ON_EVENT: the VTS_ list and the handler's parameters differ");
    return pfn;
}

}  // namespace AfxEvent

#define DECLARE_EVENTSINK_MAP()                              \
protected:                                                   \
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap();    \
    const AFX_EVENTSINKMAP* GetEventSinkMap() const override;

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                              \
    const AFX_EVENTSINKMAP* theClass::GetEventSinkMap() const { return GetThisEventSinkMap(); } \
    const AFX_EVENTSINKMAP* theClass::GetThisEventSinkMap() {                                \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        typedef baseClass TheBaseClass;                                                       \
        static const AFX_EVENTSINKMAP_ENTRY _eventsinkEntries[] = {
#define ON_EVENT(theClass, id, dispid, pfnHandler, vtsParams)                                 \
    {static_cast<UINT>(id), static_cast<DISPID>(dispid),                                     \
     AfxEvent::Checked<sizeof(vtsParams) - 1, decltype(&theClass::pfnHandler)>(              \
         &AfxEvent::Invoke<&theClass::pfnHandler>)},
#define END_EVENTSINK_MAP()                                                                               \
    {0, 0, nullptr}                                                                                       \
    }                                                                                                     \
    ;                                                                                                     \
    static const AFX_EVENTSINKMAP eventsinkMap = {&TheBaseClass::GetThisEventSinkMap, _eventsinkEntries}; \
    return &eventsinkMap;                                                                                 \
    }
