// CorvCli.dll as a COM server: its type library, its entry points, and registration with
// regsvr32 followed by unregistration, which must leave no key of ours behind. The library that
// the test prefix registers is the one tested; it is registered again at the end.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CorvCliGuids.h"
#include "RegistryKeys.h"
#include "TypeLibKey.h"

namespace {

using corvtest::KeyExists;
using corvtest::StringOf;

// CORVCLI_DLL: the Windows path of the CorvCli.dll that the prefix registers.
const char kDll[] = CORVCLI_DLL;

// Keeps only the low byte of each wide character, so only ASCII text comes through intact. A null
// pointer gives an empty string.
std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text) s += static_cast<char>(*text);
    return s;
}

std::string TextOf(const GUID& guid) {
    wchar_t text[40] = {};
    // A braced GUID is 38 characters plus the terminator, which fits in 40.
    StringFromGUID2(guid, text, 40);
    return Narrow(text);
}

const std::string kLibId = Narrow(CORVCLI_GUID_TEXT(CORVCLI_LIBID));
const std::string kAppId = Narrow(CORVCLI_GUID_TEXT(CORVCLI_APPID));
const std::string kProxyStubClsid = Narrow(CORVCLI_GUID_TEXT(CORVCLI_PSFACTORY));

struct TypeLibrary {
    std::string libId, name, doc;
    WORD major = 0, minor = 0;
    std::vector<std::string> classes, interfaces;
};

// The type library embedded in the DLL, with its coclasses and interfaces.
TypeLibrary ReadTypeLibrary() {
    TypeLibrary result;
    // Widens kDll byte by byte; sizeof minus one drops the terminating null.
    std::wstring path(kDll, kDll + sizeof kDll - 1);
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library from the file without registering it. On failure the empty
    // result makes the callers' comparisons fail.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr)) return result;
    TLIBATTR* attr = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&attr))) {
        result.libId = TextOf(attr->guid);
        result.major = attr->wMajorVerNum;
        result.minor = attr->wMinorVerNum;
        lib->ReleaseTLibAttr(attr);
    }
    BSTR name = nullptr, doc = nullptr;
    // Index -1 asks for the documentation of the library itself rather than of one of its types.
    if (SUCCEEDED(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr))) {
        result.name = Narrow(name);
        result.doc = Narrow(doc);
        SysFreeString(name);
        SysFreeString(doc);
    }
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info))) continue;
        TYPEATTR* type = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&type))) {
            if (type->typekind == TKIND_COCLASS) result.classes.push_back(TextOf(type->guid));
            // Dispatch interfaces are collected along with plain interfaces.
            if (type->typekind == TKIND_INTERFACE || type->typekind == TKIND_DISPATCH)
                result.interfaces.push_back(TextOf(type->guid));
            info->ReleaseTypeAttr(type);
        }
        info->Release();
    }
    lib->Release();
    return result;
}

// Every top-level key of HKEY_CLASSES_ROOT whose CLSID value names one of the classes: the
// ProgIDs, whatever their names.
std::vector<std::string> ProgIdsOf(const std::vector<std::string>& classes) {
    std::vector<std::string> found;
    // Without classes there is nothing to match, so HKEY_CLASSES_ROOT is not enumerated.
    if (classes.empty()) return found;
    std::set<std::string> wanted(classes.begin(), classes.end());
    char name[512];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExA overwrites the size with the name's length, so it is reset to the buffer
        // size on every pass.
        DWORD cch = sizeof name;
        LONG rc = RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // A key that cannot be enumerated, for example one whose name is too long for the buffer,
        // is skipped rather than ending the scan.
        if (rc != ERROR_SUCCESS) continue;
        std::string clsid;
        if (corvtest::ReadString(HKEY_CLASSES_ROOT, std::string(name) + "\\CLSID", nullptr, &clsid) &&
            wanted.count(clsid))
            found.push_back(name);
    }
    return found;
}

class CorvCliRegistration : public ::testing::Test {
protected:
    // Whatever happened, the prefix keeps a registered CorvCli.
    ~CorvCliRegistration() override { EXPECT_EQ(corvtest::RunRegsvr32(kDll), 0u); }
};

TEST_F(CorvCliRegistration, UnregisteringRemovesWhatRegisteringWrote) {
    // Read from the file before registering, so the expected classes and interfaces do not depend
    // on the registry.
    const TypeLibrary lib = ReadTypeLibrary();
    ASSERT_EQ(corvtest::RunRegsvr32(kDll), 0u);

    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "AppID\\" + kAppId), "CorvCli");
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "AppID\\CorvCli.DLL", "AppID"), kAppId);
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibId + "\\1.0"), "CorvCli 1.0 Type Library");
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, corvtest::TypeLibFileKey(kLibId)), kDll);
    EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "CLSID\\" + kProxyStubClsid + "\\InprocServer32"), kDll);
    for (const std::string& clsid : lib.classes) {
        const std::string key = "CLSID\\" + clsid;
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, key + "\\InprocServer32"), kDll) << clsid;
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Apartment") << clsid;
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (key + "\\Programmable").c_str())) << clsid;
        // StringOf reports an absent value as "<missing>", as the comparisons in this file rely
        // on.
        EXPECT_NE(StringOf(HKEY_CLASSES_ROOT, key + "\\TypeLib"), "<missing>") << clsid;
        const std::string progId = StringOf(HKEY_CLASSES_ROOT, key + "\\ProgID");
        const std::string independent = StringOf(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID");
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, progId + "\\CLSID"), clsid);
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, independent + "\\CLSID"), clsid);
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, independent + "\\CurVer"), progId);
    }
    // The library's interfaces are marshalled by its own proxy/stub.
    for (const std::string& iid : lib.interfaces)
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "Interface\\" + iid + "\\ProxyStubClsid32"), kProxyStubClsid) << iid;
    // Collected while registered, so the same ProgID keys can be checked for removal afterwards.
    const std::vector<std::string> progIds = ProgIdsOf(lib.classes);

    // The true argument makes this call unregister.
    ASSERT_EQ(corvtest::RunRegsvr32(kDll, true), 0u);

    std::vector<std::string> gone = {"AppID\\" + kAppId, "AppID\\CorvCli.DLL", "TypeLib\\" + kLibId,
                                     "CLSID\\" + kProxyStubClsid};
    for (const std::string& clsid : lib.classes) gone.push_back("CLSID\\" + clsid);
    for (const std::string& iid : lib.interfaces) gone.push_back("Interface\\" + iid);
    gone.insert(gone.end(), progIds.begin(), progIds.end());
    for (const std::string& key : gone) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key.c_str())) << key;
    // A fresh scan catches any ProgID pointing at the classes, whatever its name.
    EXPECT_TRUE(ProgIdsOf(lib.classes).empty());
    // The shared root keys must survive unregistration.
    for (const char* root : {"CLSID", "AppID", "Interface", "TypeLib"})
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, root)) << root;
}

// The classes under their titles and every ProgID, with the application id only where the
// class names it.
TEST(CorvCliClasses, EveryClassIsRegisteredByItsNames) {
    struct ClassNames {
        std::string clsid, title;
        std::vector<std::pair<std::string, std::string>> progIds;  // version-independent, title
        bool appId;
    };
    const ClassNames classes[] = {
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_EFS)), "SSOCredMgr Class",
         {{"CorvCli.SSOCredMgr", "SSOCredMgr Class"}, {"KelFile.EFS", "EFS Class"}}, false},
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_Request)), "Export Class",
         {{"CorvCli.Export", "Export Class"}, {"RzMgr.Request", "Request Class"}}, false},
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_ExportDirectory)), "ExportDirectory Class",
         {{"CorvCli.ExportDirectory", "ExportDirectory Class"}}, true},
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_CorvFile)), "CorvFile Class", {{"CorvCli.CorvFile", "CorvFile Class"}}, true},
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_CorvInfo)), "CorvInfo Class", {{"CorvCli.CorvInfo", "CorvInfo Class"}}, true},
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_CorvUtil)), "CorvUtil Class", {{"CorvCli.CorvUtil", "CorvUtil Class"}}, false},
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_JDXConvert)), "JDXConvert Class",
         {{"tempatl.JDXConvert", "JDXConvert Class"}}, false},
        {Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_SSOScript)), "Velora Class",
         {{"CorvCli.Velora", "Velora Class"}, {"KelSSO.SSOScript", "SSOScript Class"}}, false},
    };
    // The converter's registration names a type library id of its own.
    EXPECT_EQ(Narrow(CORVCLI_GUID_TEXT(CORVCLI_JDXCONVERT_TYPELIB)),
              StringOf(HKEY_CLASSES_ROOT, "CLSID\\" + Narrow(CORVCLI_GUID_TEXT(CORVCLI_CLSID_JDXConvert)) + "\\TypeLib"));
    for (const ClassNames& c : classes) {
        const std::string key = "CLSID\\" + c.clsid;
        EXPECT_EQ(c.title, StringOf(HKEY_CLASSES_ROOT, key));
        // The first ProgID of each class is the one its CLSID key names, with the ".1" suffix for
        // the versioned form.
        EXPECT_EQ(c.progIds[0].first + ".1", StringOf(HKEY_CLASSES_ROOT, key + "\\ProgID"));
        EXPECT_EQ(c.progIds[0].first, StringOf(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID"));
        // Only classes marked appId carry the library's AppID value; the others must have none.
        EXPECT_EQ(c.appId ? kAppId : "<missing>", StringOf(HKEY_CLASSES_ROOT, key, "AppID")) << c.title;
        for (const auto& progId : c.progIds) {
            // Both the version-independent and the ".1" name carry the title and point back to the
            // class.
            for (const std::string& name : {progId.first, progId.first + ".1"}) {
                EXPECT_EQ(progId.second, StringOf(HKEY_CLASSES_ROOT, name)) << name;
                EXPECT_EQ(c.clsid, StringOf(HKEY_CLASSES_ROOT, name + "\\CLSID")) << name;
            }
            EXPECT_EQ(progId.first + ".1", StringOf(HKEY_CLASSES_ROOT, progId.first + "\\CurVer"));
        }
    }
}

// The entry points, called in this process as COM calls them.
class CorvCliEntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        m_dll = LoadLibraryA(kDll);
        ASSERT_NE(m_dll, nullptr) << GetLastError();
        // Going through void* avoids a direct cast between unrelated function-pointer types.
        m_getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(m_dll, "DllGetClassObject")));
        m_canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
            reinterpret_cast<void*>(GetProcAddress(m_dll, "DllCanUnloadNow")));
        ASSERT_NE(m_getClassObject, nullptr);
        ASSERT_NE(m_canUnloadNow, nullptr);
    }
    void TearDown() override {
        // Frees only a library that SetUp managed to load.
        if (m_dll) FreeLibrary(m_dll);
    }

    typedef HRESULT(WINAPI* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
    typedef HRESULT(WINAPI* CanUnloadNowFn)();
    HMODULE m_dll = nullptr;
    GetClassObjectFn m_getClassObject = nullptr;
    CanUnloadNowFn m_canUnloadNow = nullptr;
};

TEST_F(CorvCliEntryPoints, TheTypeLibraryIsResourceOne) {
    // Reads the library from the DLL file rather than through m_dll.
    TypeLibrary lib = ReadTypeLibrary();
    EXPECT_EQ(lib.libId, kLibId);
    EXPECT_EQ(lib.name, "CorvCliLib");
    EXPECT_EQ(lib.doc, "CorvCli 1.0 Type Library");
    EXPECT_EQ(lib.major, 1);
    EXPECT_EQ(lib.minor, 0);
}

TEST_F(CorvCliEntryPoints, ClassObjectsAndUnloading) {
    // Nothing is held yet, so the DLL can be unloaded.
    EXPECT_EQ(m_canUnloadNow(), S_OK);

    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Preset to a non-null value, so that the check below shows the failed call writes null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_getClassObject(unknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    // The proxy/stub's factory keeps the library loaded while it is held.
    CLSID proxyStub = {};
    ASSERT_EQ(CLSIDFromString(CORVCLI_GUID_TEXT(CORVCLI_PSFACTORY), &proxyStub), S_OK);
    IPSFactoryBuffer* factory = nullptr;
    ASSERT_EQ(m_getClassObject(proxyStub, IID_IPSFactoryBuffer, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_NE(factory, nullptr);
    // While the factory is held, the DLL reports that it cannot unload; after Release it can
    // again.
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);
    factory->Release();
    EXPECT_EQ(m_canUnloadNow(), S_OK);
}

TEST_F(CorvCliEntryPoints, ProductNamesAndIconAreResources) {
    char text[64] = {};
    EXPECT_GT(LoadStringA(m_dll, 101, text, sizeof text), 0);
    EXPECT_STREQ(text, "Corvanelink");
    EXPECT_GT(LoadStringA(m_dll, 258, text, sizeof text), 0);
    EXPECT_STREQ(text, "Corvanelink SSO");
    for (int size : {32, 16}) {
        // The same icon resource must load at both 32 and 16 pixels. Each loaded icon is destroyed
        // after the check.
        HICON icon = static_cast<HICON>(LoadImageA(m_dll, MAKEINTRESOURCEA(201), IMAGE_ICON, size, size, 0));
        EXPECT_NE(icon, nullptr) << size;
        if (icon) DestroyIcon(icon);
    }
}

}  // namespace
