// The framework's maps on their own: control events unpacked for their handlers, interface maps
// answering for a derived control site, and the command line.
#include <gtest/gtest.h>

#include <afxocc.h>
#include <mshtmhst.h>
#include "MfcTestClasses.h"

using namespace mfctest;

namespace {

// An event argument as a control fires it.
struct Arg {
    VARTYPE vt;
    LONG value;         // VT_I4 / VT_BOOL
    const wchar_t* text;  // VT_BSTR, or the BSTR a VT_BYREF|VT_VARIANT points to
};

// Each case builds a DISPPARAMS from its arguments, passes it to the view's OnEvent for control 1,
// and checks three things: whether the entry was handled, the HRESULT it reported, and the single
// string, if any, that the handler recorded in g_calls.
TEST(MfcEventSinkTest, EventArgumentsReachTheirHandlers) {
    CTestView* pView = static_cast<CTestView*>(RUNTIME_CLASS(CTestView)->CreateObject());
    ASSERT_NE(pView, nullptr);
    // cancel sits outside the arguments so a VT_BYREF|VT_BOOL argument can point at it, and the
    // dispid 14 case can then read what the handler wrote back.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    struct Case {
        DISPID dispid;
        std::vector<Arg> args;  // first argument first
        HRESULT hr;
        // Compared with what the view's handler passed to Record; for example OnLong(269) records
        // "long 269".
        const char* call;  // null: the handler is not called
    } cases[] = {
        {10, {{VT_I4, 269, nullptr}}, S_OK, "long 269"},
        {10, {{VT_BSTR, 0, L"7"}}, S_OK, "long 7"},              // converted
        {10, {{VT_BSTR, 0, L"x"}}, DISP_E_TYPEMISMATCH, nullptr},  // not a number
        {10, {}, DISP_E_BADPARAMCOUNT, nullptr},
        {11, {{VT_BOOL, VARIANT_TRUE, nullptr}}, S_OK, "bool 1"},
        {11, {{VT_BOOL, VARIANT_FALSE, nullptr}}, S_OK, "bool 0"},
        {12, {{VT_BSTR, 0, L"Title"}}, S_OK, "text Title"},
        {12, {{VT_BSTR, 0, nullptr}}, S_OK, "text "},
        {13, {{VT_DISPATCH, 0, nullptr}, {VT_BYREF | VT_VARIANT, 0, L"about:blank"}}, S_OK, "url null about:blank"},
        {14, {{VT_BYREF | VT_BOOL, 0, nullptr}}, S_OK, "cancel set"},
        {99, {{VT_I4, 1, nullptr}}, S_OK, nullptr},  // not in the map
    };
    for (const Case& c : cases) {
        // Clearing both per case means each case sees only its own calls, and a VARIANT_TRUE in
        // cancel can only have come from this case's handler.
        g_calls.clear();
        cancel = VARIANT_FALSE;
        // Arguments go last first, as a control's IDispatch::Invoke receives them.
        std::vector<VARIANT> inner(c.args.size()), rg(c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) {
            const Arg& a = c.args[i];
            // The reversal, traced: in the dispid 13 case, args[0] (VT_DISPATCH) lands in rg[1]
            // and args[1] (the URL) lands in rg[0].
            VARIANT& v = rg[c.args.size() - 1 - i];
            // Both are initialised so the clearing after the call is valid even for entries that
            // never get a value.
            VariantInit(&v);
            VariantInit(&inner[i]);
            V_VT(&v) = a.vt;
            if (a.vt == VT_I4) V_I4(&v) = a.value;
            if (a.vt == VT_BOOL) V_BOOL(&v) = static_cast<VARIANT_BOOL>(a.value);
            // A null text gives a null BSTR. The expected "text " shows that the handler then
            // receives empty text.
            if (a.vt == VT_BSTR) V_BSTR(&v) = a.text ? SysAllocString(a.text) : nullptr;
            if (a.vt == VT_DISPATCH) V_DISPATCH(&v) = nullptr;
            if (a.vt == (VT_BYREF | VT_BOOL)) V_BOOLREF(&v) = &cancel;
            // The string lives in inner[i], and the outer VARIANT only refers to it, as a control
            // passes an in/out variant.
            if (a.vt == (VT_BYREF | VT_VARIANT)) {
                V_VT(&inner[i]) = VT_BSTR;
                V_BSTR(&inner[i]) = SysAllocString(a.text);
                V_VARIANTREF(&v) = &inner[i];
            }
        }
        // Only positional arguments are passed: there are no named dispids and their count is 0.
        DISPPARAMS dp = {rg.data(), nullptr, static_cast<UINT>(rg.size()), 0};
        // hr starts at E_UNEXPECTED so that a handled entry which never sets hr fails the
        // comparison.
        HRESULT hr = E_UNEXPECTED;
        BOOL bHandled = pView->OnEvent(1, c.dispid, &dp, &hr);
        // Only dispid 99 is missing from the map. The type-mismatch and wrong-count cases still
        // count as handled; they report their failure through hr instead.
        EXPECT_EQ(bHandled, c.dispid != 99) << c.dispid;
        if (bHandled) {
            EXPECT_EQ(hr, c.hr) << c.dispid;
        }
        if (c.call) {
            // ASSERT stops the case before g_calls[0] is read from an empty vector.
            ASSERT_EQ(g_calls.size(), 1u) << c.dispid;
            EXPECT_EQ(g_calls[0].what, c.call);
        } else {
            EXPECT_TRUE(g_calls.empty()) << c.dispid;
        }
        if (c.dispid == 14) {
            EXPECT_EQ(cancel, VARIANT_TRUE);
        }
        // By-reference entries are skipped; the strings they point to are freed through inner on
        // the next line.
        for (VARIANT& v : rg)
            if (V_VT(&v) == VT_BSTR) VariantClear(&v);
        for (VARIANT& v : inner) VariantClear(&v);
    }
    // Another control's events are not this entry's.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = S_OK;
    // Dispid 11 is mapped only for control 1, so the same dispid from control 2 is not handled.
    EXPECT_FALSE(pView->OnEvent(2, 11, &none, &hr));
    delete pView;
}

// A control site that adds IDocHostShowUI and counts its own end.
int g_sitesDeleted = 0;
// Adds IDocHostShowUI on top of the interfaces a COleControlSite already answers for. The
// destructor count lets the test see exactly when the last reference ends the object.
class CShowUISite : public COleControlSite {
public:
    CShowUISite() : COleControlSite(nullptr) {}
    ~CShowUISite() override { ++g_sitesDeleted; }

protected:
    // The map names COleControlSite as its base, so a QueryInterface first looks for the added
    // part and then falls back to the inherited parts.
    DECLARE_INTERFACE_MAP()
    BEGIN_INTERFACE_PART(DocHostShowUI, IDocHostShowUI)
        STDMETHOD(ShowMessage)(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT*);
        STDMETHOD(ShowHelp)(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*);
    END_INTERFACE_PART(DocHostShowUI)
};

BEGIN_INTERFACE_MAP(CShowUISite, COleControlSite)
    INTERFACE_PART(CShowUISite, IID_IDocHostShowUI, DocHostShowUI)
END_INTERFACE_MAP()

STDMETHODIMP_(ULONG) CShowUISite::XDocHostShowUI::AddRef() {
    // Each of the three IUnknown methods finds the outer site through pThis and forwards to it, so
    // every interface shares one reference count and one identity.
    METHOD_PROLOGUE_EX_(CShowUISite, DocHostShowUI)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) CShowUISite::XDocHostShowUI::Release() {
    METHOD_PROLOGUE_EX_(CShowUISite, DocHostShowUI)
    return pThis->ExternalRelease();
}
STDMETHODIMP CShowUISite::XDocHostShowUI::QueryInterface(REFIID iid, LPVOID* ppv) {
    METHOD_PROLOGUE_EX_(CShowUISite, DocHostShowUI)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP CShowUISite::XDocHostShowUI::ShowMessage(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD,
                                                      LRESULT* plResult) {
    // The result is the site's m_nID plus 1. With the test's id of 41 this gives 42, which proves
    // pThis reached the site itself.
    METHOD_PROLOGUE_EX_(CShowUISite, DocHostShowUI)
    *plResult = pThis->m_nID + 1;
    return S_OK;
}
// Returns S_FALSE without reading any of its arguments.
STDMETHODIMP CShowUISite::XDocHostShowUI::ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) { return S_FALSE; }

TEST(MfcInterfaceMapTest, DerivedSiteAnswersThroughEveryInterfaceWithOneIdentity) {
    g_sitesDeleted = 0;
    CShowUISite* pSite = new CShowUISite;
    pSite->m_nID = 41;
    IOleClientSite* pClientSite = nullptr;
    ASSERT_EQ(static_cast<HRESULT>(pSite->ExternalQueryInterface(&IID_IOleClientSite, reinterpret_cast<void**>(&pClientSite))), S_OK);
    pSite->ExternalRelease();  // the control now holds the only reference
    // What a control asks its client site for.
    IDocHostShowUI* pShowUI = nullptr;
    // The query starts from the inherited IOleClientSite and still reaches the part that the
    // derived class added.
    ASSERT_EQ(pClientSite->QueryInterface(IID_IDocHostShowUI, reinterpret_cast<void**>(&pShowUI)), S_OK);
    LRESULT result = 0;
    EXPECT_EQ(pShowUI->ShowMessage(nullptr, nullptr, nullptr, MB_OK, nullptr, 0, &result), S_OK);
    EXPECT_EQ(result, 42);
    // All four come from COleControlSite's own map, reached here through the derived part.
    const IID* iids[] = {&IID_IOleInPlaceSite, &IID_IOleWindow, &IID_IOleControlSite, &IID_IDispatch};
    IUnknown* pIdentity = nullptr;
    ASSERT_EQ(pShowUI->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)), S_OK);
    for (const IID* iid : iids) {
        IUnknown* p = nullptr;
        ASSERT_EQ(pShowUI->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        IUnknown* pUnk = nullptr;
        // COM identity: a query for IUnknown through each interface must return the same pointer
        // as the one obtained from pShowUI.
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk));
        EXPECT_EQ(pUnk, pIdentity);
        pUnk->Release();
        p->Release();
    }
    // pNone starts out non-null, so the later check proves that a failed query writes null.
    IUnknown* pNone = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(pShowUI->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&pNone)), E_NOINTERFACE);
    EXPECT_EQ(pNone, nullptr);
    // Ambient properties through the site's IDispatch.
    IDispatch* pAmbient = nullptr;
    ASSERT_EQ(pShowUI->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pAmbient)), S_OK);
    VARIANT v;
    VariantInit(&v);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The user-mode ambient property is read through the site's IDispatch and is expected to come
    // back as VT_BOOL true.
    EXPECT_EQ(pAmbient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr), S_OK);
    EXPECT_EQ(V_VT(&v), VT_BOOL);
    EXPECT_EQ(V_BOOL(&v), VARIANT_TRUE);
    // A dispid the site does not answer for is reported as DISP_E_MEMBERNOTFOUND.
    EXPECT_EQ(pAmbient->Invoke(-5512, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    pAmbient->Release();
    pIdentity->Release();
    pShowUI->Release();
    // Each interface pointer holds its own reference on the shared count, so the site must survive
    // until pClientSite, the last reference, is released.
    EXPECT_EQ(g_sitesDeleted, 0);
    pClientSite->Release();
    EXPECT_EQ(g_sitesDeleted, 1);
}

// Each argument goes to ParseParam the way the framework passes it: a leading '/' or '-' is
// stripped and marks the argument as a flag, and bLast is set only on the final argument. The
// cases show that switches match regardless of case and that an unknown switch leaves FileNew.
TEST(MfcCommandLineTest, SwitchesAndFileNames) {
    struct Case {
        std::vector<const char*> args;
        int command;
        BOOL bEmbedded, bAutomated, bPerUser;
        const char* file;
    } cases[] = {
        {{}, CCommandLineInfo::FileNew, FALSE, FALSE, FALSE, ""},
        {{"/Embedding"}, CCommandLineInfo::FileNew, TRUE, FALSE, FALSE, ""},
        {{"-automation"}, CCommandLineInfo::FileNew, FALSE, TRUE, FALSE, ""},
        {{"-REGSERVER"}, CCommandLineInfo::AppRegister, FALSE, FALSE, FALSE, ""},
        {{"/Register"}, CCommandLineInfo::AppRegister, FALSE, FALSE, FALSE, ""},
        {{"/unregisterperuser"}, CCommandLineInfo::AppUnregister, FALSE, FALSE, TRUE, ""},
        {{"/Unregserver"}, CCommandLineInfo::AppUnregister, FALSE, FALSE, FALSE, ""},
        {{"/bogus"}, CCommandLineInfo::FileNew, FALSE, FALSE, FALSE, ""},
        {{"page.htm"}, CCommandLineInfo::FileOpen, FALSE, FALSE, FALSE, "page.htm"},
        {{"/p", "page.htm"}, CCommandLineInfo::FilePrint, FALSE, FALSE, FALSE, "page.htm"},
        {{"/dde"}, CCommandLineInfo::FileDDE, FALSE, FALSE, FALSE, ""},
    };
    for (const Case& c : cases) {
        CCommandLineInfo info;
        for (size_t i = 0; i < c.args.size(); ++i) {
            const char* p = c.args[i];
            // Traced for {"/p", "page.htm"}: "p" arrives as a flag with bLast false, then
            // "page.htm" arrives as a file with bLast true, which yields FilePrint with that file
            // name.
            BOOL bFlag = *p == '/' || *p == '-';
            info.ParseParam(bFlag ? p + 1 : p, bFlag, i + 1 == c.args.size());
        }
        // Names the case in failure messages, using "(none)" for the empty argument list.
        const char* first = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(static_cast<int>(info.m_nShellCommand), c.command) << first;
        EXPECT_EQ(info.m_bRunEmbedded, c.bEmbedded) << first;
        EXPECT_EQ(info.m_bRunAutomated, c.bAutomated) << first;
        EXPECT_EQ(info.m_bRegisterPerUser, c.bPerUser) << first;
        EXPECT_STREQ(info.m_strFileName.GetString(), c.file) << first;
    }
}

}  // namespace
