// The test class of CorvAtlTest.dll (registered in the prefix) driven from C++: creation, the
// dual interface through IDispatch, error info, the interface helpers, aggregation, the class
// factory and lock count, and registration.
#include <atlctl.h>
#include <gtest/gtest.h>

#include <new>

#include "CorvAtlTest.h"
#include "CountingUnknown.h"
#include "RegistryProbe.h"
#include "TypeLibKey.h"

namespace {

// Exercises the test DLL's COM class from an in-process client: creation by ProgID and CLSID,
// QueryInterface identity, late binding through IDispatch, error objects and exception records,
// object safety, sites, class info, aggregation, class-factory and lock-count unloading, failing
// construction, and the registry keys it writes. A global environment initializes COM on the test
// thread before any test runs and uninitializes it after all of them. TestDll calls LoadLibrary on
// the same DLL that COM activates, so tests can call entry points such as DllCanUnloadNow directly
// and read the module's own count of live objects and locks. Two local classes show ATL objects
// that are created in this process rather than in the DLL.
const HRESULT kFailHr = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x201);
const wchar_t kClsidKey[] = L"CLSID\\{3D1DC6BC-C6D4-4621-BC8A-26F26A1C589C}";
const wchar_t kAppId[] = L"{4BEF54B3-08B8-4ACF-993D-F006BCEE1525}";
const wchar_t kLibId[] = L"{F2FADF49-036A-47ED-955D-269513058192}";

class ComEnvironment : public ::testing::Environment {
public:
    // Any result other than S_OK fails setup, so S_FALSE also fails it; the thread must not
    // already be initialized.
    void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
    void TearDown() override { CoUninitialize(); }
};
::testing::Environment* const g_com = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// The test DLL as this process has it loaded, for its entry points.
class TestDll {
public:
    // LoadLibraryA adds to the module's load count, which keeps the DLL mapped for this object's
    // lifetime. The destructor frees only a handle that is not null.
    TestDll() : m_h(LoadLibraryA(CORV_ATLTEST_DLL)) {}
    ~TestDll() {
        if (m_h) FreeLibrary(m_h);
    }
    TestDll(const TestDll&) = delete;
    TestDll& operator=(const TestDll&) = delete;

    HMODULE Handle() const { return m_h; }
    // Each call looks the entry point up by name again. The HRESULT is the DLL's own answer: S_OK
    // from CanUnloadNow means nothing from the module is still held.
    HRESULT CanUnloadNow() const { return Call<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow")(); }
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const {
        return Call<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>("DllGetClassObject")(rclsid, riid, ppv);
    }
    HRESULT Register() const { return Call<HRESULT(STDAPICALLTYPE*)()>("DllRegisterServer")(); }
    HRESULT Unregister() const { return Call<HRESULT(STDAPICALLTYPE*)()>("DllUnregisterServer")(); }

private:
    // GetProcAddress returns a FARPROC, and the cast through void* turns it into the exact
    // signature Fn.
    template <class Fn>
    Fn Call(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_h, name)));
    }
    HMODULE m_h;
};

// Records a non-fatal failure if creation is not S_OK and returns the pointer even when it is
// null, so callers can check it with ASSERT_TRUE.
CComPtr<IAtlTestObject> NewObject() {
    CComPtr<IAtlTestObject> p;
    EXPECT_EQ(S_OK, p.CoCreateInstance(CLSID_AtlTestObject, nullptr, CLSCTX_INPROC_SERVER));
    return p;
}

// Resolves one member name to its DISPID, then invokes it with IID_NULL and the user locale. A
// failed lookup is returned unchanged and Invoke is not called. pExcep receives the exception
// record when the member fails.
HRESULT InvokeByName(IDispatch* pDisp, LPCOLESTR pszName, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult,
                     EXCEPINFO* pExcep = nullptr) {
    DISPID id = 0;
    // GetIDsOfNames takes an array of non-const names, so the single name is cast and passed by
    // address with a count of 1.
    LPOLESTR name = const_cast<LPOLESTR>(pszName);
    HRESULT hr = pDisp->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    return pDisp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, wFlags, pParams, pResult, pExcep, nullptr);
}

TEST(AtlCom, CreatesByProgIdAndByClsid) {
    CComPtr<IAtlTestObject> byProgId, byVersionedProgId, byClsid;
    // The version-independent ProgID, the versioned ProgID and the CLSID must all reach the same
    // class.
    ASSERT_EQ(S_OK, byProgId.CoCreateInstance(L"CorvAtl.TestObject"));
    ASSERT_EQ(S_OK, byVersionedProgId.CoCreateInstance(L"CorvAtl.TestObject.1"));
    ASSERT_EQ(S_OK, byClsid.CoCreateInstance(CLSID_AtlTestObject));
    LONG sum = 0;
    EXPECT_EQ(S_OK, byProgId->Add(40, 2, &sum));
    EXPECT_EQ(42, sum);
    EXPECT_EQ(S_OK, byClsid->Add(-5, 3, &sum));
    EXPECT_EQ(-2, sum);
    // Each CoCreateInstance makes a new instance, so the two pointers have different identities.
    EXPECT_FALSE(byProgId.IsEqualObject(byClsid));

    // FinalConstruct ran (and survived handing out a reference to itself).
    CComBSTR name;
    EXPECT_EQ(S_OK, byVersionedProgId->get_Name(&name));
    EXPECT_TRUE(name == L"initial");
}

// Every IID in the list must answer S_OK. Querying each result back for IUnknown must give the
// same pointer as the first query, which is COM's identity rule.
TEST(AtlCom, QueryInterfaceAnswersItsMapAndKeepsIdentity) {
    CComPtr<IAtlTestObject> obj = NewObject();
    ASSERT_TRUE(obj);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    const IID* answered[] = {&IID_IAtlTestObject, &IID_IDispatch,          &IID_ISupportErrorInfo, &IID_IObjectSafety,
                             &IID_IObjectWithSite, &IID_IProvideClassInfo2, &IID_IProvideClassInfo};
    for (const IID* piid : answered) {
        CComPtr<IUnknown> p;
        ASSERT_EQ(S_OK, obj->QueryInterface(*piid, reinterpret_cast<void**>(&p)));
        CComPtr<IUnknown> back;
        ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
        EXPECT_EQ(identity.p, back.p);
    }
    // The out pointer starts as a non-null sentinel, so the test can see that a refused query
    // writes null into it.
    IUnknown* p = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_NOINTERFACE, obj->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(nullptr, p);
    // CComQIPtr queries in its constructor and holds null when the interface is refused, so it can
    // be tested as a boolean.
    CComQIPtr<IObjectSafety> safety(obj);
    EXPECT_TRUE(safety);
    CComQIPtr<IPersist> persist(obj);
    EXPECT_FALSE(persist);
}

TEST(AtlCom, DualInterfaceWorksThroughIDispatch) {
    CComPtr<IDispatch> disp;
    ASSERT_EQ(S_OK, disp.CoCreateInstance(CLSID_AtlTestObject, nullptr, CLSCTX_INPROC_SERVER));

    VARIANT args[2];
    args[0].vt = VT_I4;  // arguments go in reverse order
    args[0].lVal = 3;
    args[1].vt = VT_I4;
    args[1].lVal = 2;
    // The DISPPARAMS fields are rgvarg, named-argument ids, cArgs and cNamedArgs. With two
    // positional arguments, args[1] (2) is the first operand and args[0] (3) the second, so Add
    // returns 2 + 3 = 5.
    DISPPARAMS params = {args, nullptr, 2, 0};
    CComVariant result;
    ASSERT_EQ(S_OK, InvokeByName(disp, L"Add", DISPATCH_METHOD, &params, &result));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(5, result.lVal);

    CComVariant value(L"via IDispatch");
    DISPID putId = DISPID_PROPERTYPUT;
    // A property put must carry exactly one named argument, DISPID_PROPERTYPUT, so both counts are
    // 1.
    DISPPARAMS put = {&value, &putId, 1, 1};
    ASSERT_EQ(S_OK, InvokeByName(disp, L"Name", DISPATCH_PROPERTYPUT, &put, nullptr));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Clear resets the earlier VT_I4 result before the variant is reused as an out parameter.
    result.Clear();
    ASSERT_EQ(S_OK, InvokeByName(disp, L"name", DISPATCH_PROPERTYGET, &none, &result));  // names ignore case
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_STREQ(L"via IDispatch", result.bstrVal);

    DISPID id = 0;
    LPOLESTR unknownName = const_cast<LPOLESTR>(L"NoSuchMember");
    EXPECT_EQ(DISP_E_UNKNOWNNAME, disp->GetIDsOfNames(IID_NULL, &unknownName, 1, LOCALE_USER_DEFAULT, &id));
    // Invoke accepts only IID_NULL as its riid; passing IID_IDispatch is refused with
    // DISP_E_UNKNOWNINTERFACE.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              disp->Invoke(1, IID_IDispatch, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));

    // The object exposes one type info, at index 0, and it describes the dual interface rather
    // than the coclass; index 1 is out of range.
    UINT count = 0;
    EXPECT_EQ(S_OK, disp->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, disp->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    CComBSTR typeName;
    // MEMBERID_NIL asks for the documentation of the type itself rather than of a member, so the
    // name returned is the interface's name.
    ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr));
    EXPECT_TRUE(typeName == L"IAtlTestObject");
    CComPtr<ITypeInfo> none2;
    EXPECT_EQ(DISP_E_BADINDEX, disp->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none2));
}

TEST(AtlCom, ErrorDescriptionReachesTheCaller) {
    CComPtr<IAtlTestObject> obj = NewObject();
    ASSERT_TRUE(obj);
    CComQIPtr<ISupportErrorInfo> support(obj);
    ASSERT_TRUE(support);
    // Only the custom interface is declared as raising rich error info. S_FALSE is the standard
    // "not supported" answer, not a failure.
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IAtlTestObject));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));

    // Through the vtable: the thread's error object.
    EXPECT_EQ(kFailHr, obj->Fail(CComBSTR(L"the vtable call failed")));
    CComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so each read after a
    // failing call sees only that call's error.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    CComBSTR description, source;
    GUID guid = GUID_NULL;
    info->GetDescription(&description);
    info->GetSource(&source);
    info->GetGUID(&guid);
    EXPECT_TRUE(description == L"the vtable call failed");
    // The source is the class's versioned ProgID, and the GUID is the interface that raised the
    // error.
    EXPECT_TRUE(source == L"CorvAtl.TestObject.1");
    EXPECT_TRUE(InlineIsEqualGUID(guid, IID_IAtlTestObject));

    // Through IDispatch: the exception record.
    CComQIPtr<IDispatch> disp(obj);
    CComVariant arg(L"the late-bound call failed");
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    EXCEPINFO excep = {};
    // Through Invoke, the failure comes back as DISP_E_EXCEPTION, and the method's own HRESULT
    // moves into scode.
    EXPECT_EQ(DISP_E_EXCEPTION, InvokeByName(disp, L"Fail", DISPATCH_METHOD, &params, nullptr, &excep));
    EXPECT_EQ(kFailHr, excep.scode);
    EXPECT_STREQ(L"the late-bound call failed", excep.bstrDescription);
    // The caller owns the three BSTRs in EXCEPINFO; SysFreeString accepts null for any field left
    // empty.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
}

TEST(AtlCom, ReportErrorTakesAnsiTextAndDefaultsToDispException) {
    // Given only a CLSID and text, AtlReportError returns DISP_E_EXCEPTION. The narrow-text
    // overload must convert the bytes the same way CComBSTR converts them, for the comparison
    // below to match.
    EXPECT_EQ(DISP_E_EXCEPTION, AtlReportError(CLSID_AtlTestObject, "ANSI text \xe9"));
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    CComBSTR description, source;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_TRUE(description == CComBSTR("ANSI text \xe9"));
    EXPECT_TRUE(source == L"CorvAtl.TestObject.1");

    // A class without a ProgID leaves the source empty.
    const CLSID unregistered = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
    // With an explicit IID and HRESULT, AtlReportError returns that HRESULT, here E_ABORT.
    EXPECT_EQ(E_ABORT, AtlReportError(unregistered, L"no source", IID_IAtlTestObject, E_ABORT));
    // info is released before reuse because CComPtr's address-of operator asserts that its pointer
    // is null.
    info.Release();
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    // Empty frees the earlier source string, so GetSource does not write over a live BSTR.
    source.Empty();
    info->GetSource(&source);
    EXPECT_EQ(0u, source.Length());
}

TEST(AtlCom, ObjectSafetyOptionsSwitchOnAndOff) {
    CComPtr<IAtlTestObject> obj = NewObject();
    CComQIPtr<IObjectSafety> safety(obj);
    ASSERT_TRUE(safety);
    const DWORD caller = INTERFACESAFE_FOR_UNTRUSTED_CALLER, data = INTERFACESAFE_FOR_UNTRUSTED_DATA;
    // Each step applies a mask and an enabled set to the custom interface, then gives the expected
    // HRESULT and the full enabled set afterward. Bits inside the mask are set or cleared to match
    // enabled, and bits outside it are kept. For example, step three has mask caller and enabled
    // 0, so caller is cleared from caller|data and data alone remains. A mask that holds any
    // unsupported bit is refused as a whole, so step five leaves caller off.
    const struct {
        DWORD mask, enabled;
        HRESULT hr;
        DWORD after;
    } steps[] = {
        {caller, caller, S_OK, caller},
        {data, data, S_OK, caller | data},
        {caller, 0, S_OK, data},
        {INTERFACE_USES_DISPEX, INTERFACE_USES_DISPEX, E_FAIL, data},  // not supported: no change
        {caller | INTERFACE_USES_DISPEX, caller, E_FAIL, data},
        {caller | data, 0, S_OK, 0},
    };
    DWORD supported = 0, enabled = 0;
    // Both untrusted options are reported as supported, and none is enabled at the start.
    ASSERT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
    EXPECT_EQ(caller | data, supported);
    EXPECT_EQ(0u, enabled);
    for (const auto& step : steps) {
        EXPECT_EQ(step.hr, safety->SetInterfaceSafetyOptions(IID_IAtlTestObject, step.mask, step.enabled));
        ASSERT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IAtlTestObject, &supported, &enabled));
        EXPECT_EQ(step.after, enabled) << "mask " << step.mask << " enabled " << step.enabled;
    }
    // Both Get and Set refuse an interface the object does not expose.
    EXPECT_EQ(E_NOINTERFACE, safety->GetInterfaceSafetyOptions(IID_IPersist, &supported, &enabled));
    EXPECT_EQ(E_NOINTERFACE, safety->SetInterfaceSafetyOptions(IID_IPersist, caller, caller));
}

TEST(AtlCom, ObjectWithSiteHoldsItsSite) {
    CComPtr<IAtlTestObject> obj = NewObject();
    CComQIPtr<IObjectWithSite> withSite(obj);
    ASSERT_TRUE(withSite);
    // Sentinel again: with no site set, GetSite fails with E_FAIL and must still write null into
    // the out pointer.
    IUnknown* p = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(nullptr, p);

    CountingUnknown site;
    ASSERT_EQ(S_OK, withSite->SetSite(&site));
    // SetSite keeps one reference to the site, which raises its count from 1 to 2;
    // SetSite(nullptr) later drops it back to 1.
    EXPECT_EQ(2, site.m_ref);
    CComPtr<IUnknown> got;
    ASSERT_EQ(S_OK, withSite->GetSite(IID_IUnknown, reinterpret_cast<void**>(&got)));
    EXPECT_EQ(static_cast<IUnknown*>(&site), got.p);
    // got is released before the site is cleared, so the count checked next reflects only the
    // object's own reference.
    got.Release();
    ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
    EXPECT_EQ(1, site.m_ref);
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, reinterpret_cast<void**>(&p)));
}

TEST(AtlCom, ProvideClassInfoGivesTheCoclassAndItsSource) {
    CComPtr<IAtlTestObject> obj = NewObject();
    CComQIPtr<IProvideClassInfo2> classInfo(obj);
    ASSERT_TRUE(classInfo);
    CComPtr<ITypeInfo> info;
    // GetClassInfo returns the coclass's type info, unlike IDispatch::GetTypeInfo, which returned
    // the interface's.
    ASSERT_EQ(S_OK, classInfo->GetClassInfo(&info));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_EQ(TKIND_COCLASS, attr->typekind);
    EXPECT_TRUE(InlineIsEqualGUID(attr->guid, CLSID_AtlTestObject));
    // The TYPEATTR belongs to the type info and must be given back with ReleaseTypeAttr, not freed
    // directly.
    info->ReleaseTypeAttr(attr);
    GUID source = GUID_NULL;
    EXPECT_EQ(S_OK, classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
    EXPECT_TRUE(InlineIsEqualGUID(source, DIID__IAtlTestObjectEvents));
    // 2 is not a defined GUID kind, so the call fails with E_INVALIDARG and sets the output to
    // GUID_NULL.
    EXPECT_EQ(E_INVALIDARG, classInfo->GetGUID(2, &source));
    EXPECT_TRUE(InlineIsEqualGUID(source, GUID_NULL));
}

TEST(AtlCom, AggregatedObjectDelegatesToItsOuterObject) {
    // Loading the DLL here lets the test ask DllCanUnloadNow whether the inner object still counts
    // as alive.
    TestDll dll;
    CountingUnknown outer;
    // With a non-null outer unknown, COM creates the object aggregated and returns its
    // non-delegating IUnknown, which is stored in outer.m_pInner.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AtlTestObject, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.m_pInner)));
    // base is the outer object's count right after creation, so the later checks measure only what
    // the inner interfaces add.
    const LONG base = outer.m_ref;
    {
        CComPtr<IAtlTestObject> obj;
        ASSERT_EQ(S_OK, outer.QueryInterface(IID_IAtlTestObject, reinterpret_cast<void**>(&obj)));
        EXPECT_EQ(base + 1, outer.m_ref);  // the inner object's interfaces count on the outer object
        LONG sum = 0;
        EXPECT_EQ(S_OK, obj->Add(1, 2, &sum));
        EXPECT_EQ(3, sum);
        CComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
        // Asking an inner interface for IUnknown yields the outer object, so the aggregate keeps
        // one identity; it does not yield the inner unknown.
        EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.p);
        EXPECT_NE(outer.m_pInner, identity.p);
    }
    EXPECT_EQ(base, outer.m_ref);
    // The inner object still lives through m_pInner, so the DLL reports S_FALSE until that last
    // reference is released.
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
    outer.m_pInner->Release();
    outer.m_pInner = nullptr;
    EXPECT_EQ(S_OK, dll.CanUnloadNow());

    // An aggregate's inner object is handed out only as its own IUnknown.
    IUnknown* p = reinterpret_cast<IUnknown*>(1);
    // The refusal also writes null over the sentinel out pointer.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_AtlTestObject, &outer, CLSCTX_INPROC_SERVER, IID_IAtlTestObject, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(nullptr, p);
}

TEST(AtlCom, ClassFactoryAndLockCountDecideUnloading) {
    TestDll dll;
    ASSERT_TRUE(dll.Handle());
    // Nothing from the DLL is held at this point, so it may unload.
    EXPECT_EQ(S_OK, dll.CanUnloadNow());

    IUnknown* p = reinterpret_cast<IUnknown*>(1);
    const CLSID unknown = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
    // An unknown CLSID fails with CLASS_E_CLASSNOTAVAILABLE and clears the out pointer.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, dll.GetClassObject(unknown, IID_IClassFactory, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(nullptr, p);

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_AtlTestObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());  // a class object held outside keeps the DLL
    {
        // COM reaches the same module and the same class object.
        CComPtr<IClassFactory> viaCom;
        ASSERT_EQ(S_OK, CoGetClassObject(CLSID_AtlTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&viaCom)));
        EXPECT_TRUE(factory.IsEqualObject(viaCom));
    }
    CComPtr<IAtlTestObject> obj;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IAtlTestObject, reinterpret_cast<void**>(&obj)));
    // LockServer(TRUE) adds to the module's lock count apart from the factory's references. That
    // is why releasing both the factory and the object still leaves the DLL busy.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Release();
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());
    obj.Release();
    EXPECT_EQ(S_FALSE, dll.CanUnloadNow());  // the server lock remains

    // A fresh class object is fetched only to balance the lock. LockServer(FALSE) brings the lock
    // count back to zero, and once this factory is released DllCanUnloadNow answers S_OK.
    ASSERT_EQ(S_OK, dll.GetClassObject(CLSID_AtlTestObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Release();
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
}

TEST(AtlCom, FailedFinalConstructFailsCreationAndLeavesNothing) {
    TestDll dll;
    {
        CComPtr<IAtlTestObject> obj = NewObject();
        ASSERT_TRUE(obj);
        // As the creation below shows, this makes the next FinalConstruct fail with
        // E_ACCESSDENIED. The object that set it goes out of scope first.
        ASSERT_EQ(S_OK, obj->FailNextConstruct(E_ACCESSDENIED));
    }
    CComPtr<IAtlTestObject> failed;
    // The HRESULT from FinalConstruct is what CoCreateInstance returns. The pointer stays null,
    // and the failed object leaves no count behind in the module.
    EXPECT_EQ(E_ACCESSDENIED, failed.CoCreateInstance(CLSID_AtlTestObject, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_FALSE(failed);
    EXPECT_EQ(S_OK, dll.CanUnloadNow());
    EXPECT_TRUE(NewObject());  // the next one succeeds
}

// A class of this program (which has no module object and no type library of its own) on the
// test DLL's interface: IDispatch finds the registered type library.
class ATL_NO_VTABLE CLocalObject
    : public CComObjectRootEx<CComSingleThreadModel>,
      public IDispatchImpl<IAtlTestObject, &IID_IAtlTestObject, &LIBID_CorvAtlTestLib, 1, 0> {
public:
    // Only these two IIDs are mapped; QueryInterface refuses any other.
    BEGIN_COM_MAP(CLocalObject)
    COM_INTERFACE_ENTRY(IAtlTestObject)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct() {
        ++constructed;
        return S_OK;
    }
    void FinalRelease() { ++released; }
    STDMETHOD(Add)(LONG a, LONG b, LONG* pResult) override {
        *pResult = a * 10 + b;
        return S_OK;
    }
    // The remaining members are stubs that answer E_NOTIMPL; the test calls only Add.
    STDMETHOD(get_Name)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(put_Name)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(Fail)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(FailNextConstruct)(LONG) override { return E_NOTIMPL; }

    // Static counters shared by every instance. The test reads them to confirm that creation ran
    // FinalConstruct and that the last Release ran FinalRelease.
    static int constructed, released;
};
int CLocalObject::constructed = 0;
int CLocalObject::released = 0;

TEST(AtlCom, ObjectOfAnotherModuleDispatchesThroughTheRegisteredTypeLibrary) {
    CComObject<CLocalObject>* pObject = nullptr;
    // CreateInstance runs FinalConstruct and returns the object with a reference count of zero.
    // The CComPtr below takes the first reference, and releasing that reference destroys the
    // object.
    ASSERT_EQ(S_OK, CComObject<CLocalObject>::CreateInstance(&pObject));
    EXPECT_EQ(1, CLocalObject::constructed);
    {
        CComPtr<IDispatch> disp(pObject);
        // Reverse order again: args[1] (4) is a and args[0] (2) is b, so a * 10 + b gives 42.
        VARIANT args[2];
        args[0].vt = VT_I4;
        args[0].lVal = 2;
        args[1].vt = VT_I4;
        args[1].lVal = 4;
        DISPPARAMS params = {args, nullptr, 2, 0};
        CComVariant result;
        ASSERT_EQ(S_OK, InvokeByName(disp, L"Add", DISPATCH_METHOD, &params, &result));
        EXPECT_EQ(42, result.lVal);
    }
    // Leaving the block released the only reference, so FinalRelease has run exactly once.
    EXPECT_EQ(1, CLocalObject::released);
}

// As ATL's creators, which allocate inside ATLTRY: an object whose construction throws is not
// created, and the creator answers E_OUTOFMEMORY instead of letting the exception out.
class ATL_NO_VTABLE CThrowingObject : public CComObjectRootEx<CComSingleThreadModel>, public IUnknown {
public:
    // The constructor always throws, so no instance of this class can be completed.
    CThrowingObject() { throw std::bad_alloc(); }
    BEGIN_COM_MAP(CThrowingObject)
    COM_INTERFACE_ENTRY(IUnknown)
    END_COM_MAP()
};

TEST(AtlCom, AnObjectWhoseConstructionThrowsIsNotCreated) {
    CComObject<CThrowingObject>* pObject = nullptr;
    // Both creators are checked: CComObject::CreateInstance and CComCreator, and each must leave
    // its out pointer null.
    EXPECT_EQ(E_OUTOFMEMORY, CComObject<CThrowingObject>::CreateInstance(&pObject));
    EXPECT_EQ(nullptr, pObject);
    IUnknown* pUnk = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_OUTOFMEMORY, CComCreator<CComObject<CThrowingObject>>::CreateInstance(nullptr, IID_IUnknown,
                                                                                      reinterpret_cast<void**>(&pUnk)));
    EXPECT_EQ(nullptr, pUnk);
}

TEST(AtlCom, RegistrationWritesAndUnregistrationRemovesEveryKey) {
    TestDll dll;
    ASSERT_TRUE(dll.Handle());
    // The path of the loaded DLL, which both InprocServer32 and the type library's file key must
    // name.
    const std::wstring module = ModulePath(dll.Handle());
    const std::wstring clsid = kClsidKey;
    // Every key the registrar owns. The shared CLSID and AppID roots are checked separately,
    // because they must survive unregistration.
    const std::wstring keys[] = {clsid,
                                 L"CorvAtl.TestObject",
                                 L"CorvAtl.TestObject.1",
                                 std::wstring(L"AppID\\") + kAppId,
                                 L"AppID\\CorvAtlTest.DLL",
                                 std::wstring(L"TypeLib\\") + kLibId,
                                 L"Interface\\{08B72D31-01F1-4A15-BB33-3020AF29EF8F}"};

    // Unregistering runs first and must remove every listed key while keeping the CLSID and AppID
    // roots.
    ASSERT_EQ(S_OK, dll.Unregister());
    for (const auto& key : keys) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << "left behind: HKCR\\" << key.c_str();
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"AppID"));

    // Registering writes every key back. The values below cover the class name, the AppID link,
    // both ProgIDs with CurVer, the Apartment threading model, the module path and the type
    // library.
    ASSERT_EQ(S_OK, dll.Register());
    for (const auto& key : keys) EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, key)) << "missing: HKCR\\" << key.c_str();
    EXPECT_EQ(L"AtlTestObject Class", StringValue(HKEY_CLASSES_ROOT, clsid));
    EXPECT_EQ(kAppId, StringValue(HKEY_CLASSES_ROOT, clsid, L"AppID"));
    EXPECT_EQ(L"CorvAtl.TestObject.1", StringValue(HKEY_CLASSES_ROOT, clsid + L"\\ProgID"));
    EXPECT_EQ(L"CorvAtl.TestObject", StringValue(HKEY_CLASSES_ROOT, clsid + L"\\VersionIndependentProgID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Programmable"));
    EXPECT_EQ(module, StringValue(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32"));
    EXPECT_EQ(L"Apartment", StringValue(HKEY_CLASSES_ROOT, clsid + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_EQ(kLibId, StringValue(HKEY_CLASSES_ROOT, clsid + L"\\TypeLib"));
    EXPECT_EQ(L"CorvAtl.TestObject.1", StringValue(HKEY_CLASSES_ROOT, L"CorvAtl.TestObject\\CurVer"));
    EXPECT_EQ(L"{3D1DC6BC-C6D4-4621-BC8A-26F26A1C589C}", StringValue(HKEY_CLASSES_ROOT, L"CorvAtl.TestObject.1\\CLSID"));
    EXPECT_EQ(L"CorvAtlTest", StringValue(HKEY_CLASSES_ROOT, std::wstring(L"AppID\\") + kAppId));
    EXPECT_EQ(kAppId, StringValue(HKEY_CLASSES_ROOT, L"AppID\\CorvAtlTest.DLL", L"AppID"));
    EXPECT_EQ(module, StringValue(HKEY_CLASSES_ROOT, corvtest::TypeLibFileKey(std::wstring(kLibId))));

    // Registering again replaces the class key as a whole.
    HKEY hStale = nullptr;
    // A subkey the registrar never writes is planted under the class key. A second Register must
    // remove it, which shows the class key is rewritten as a whole.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, (clsid + L"\\Stale").c_str(), 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &hStale, nullptr));
    RegCloseKey(hStale);
    ASSERT_EQ(S_OK, dll.Register());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsid + L"\\Stale"));
    // Creation still works afterward, so the second registration left a complete entry.
    EXPECT_TRUE(NewObject());
}

}  // namespace
