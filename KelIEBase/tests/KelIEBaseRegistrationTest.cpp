// KelIEBase.dll as a COM server: regsvr32 registration writes the application id, the class
// NetIEEmulator under both ProgIDs, the type library and the proxy/stub of its interfaces, and
// leaves the proxy and the sink unregistered; unregistration removes all of it. The library that
// the test prefix registers is the one tested; it is registered again at the end.
#include <gtest/gtest.h>
#include <objbase.h>

#include <string>

#include "ChildProcess.h"
#include "KelIEBaseGuids.h"
#include "RegistryKeys.h"
#include "TypeLibKey.h"

namespace {

using corvtest::KeyExists;
using corvtest::StringOf;

// KELIEBASE_DLL: the Windows path of the KelIEBase.dll that the prefix registers.
const char kDll[] = KELIEBASE_DLL;

// Keeps the low byte of each wide character, which reproduces ASCII text such as the GUID texts
// exactly; a null pointer gives an empty string.
std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text) s += static_cast<char>(*text);
    return s;
}

// Each GUID text is narrowed once, before any test runs, so it can be compared with registry
// string values and joined into key paths.
const std::string kLibId = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_LIBID));
const std::string kAppId = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_APPID));
const std::string kProxyStub = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_PSFACTORY));
const std::string kClsid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_NetIEEmulator));
const std::string kIid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_IID_INetIEEmulator));
// The proxy and the sink classes, whose CLSID keys must be absent after registration.
const std::string kProxyClsid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_WB2Proxy));
const std::string kSinkClsid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_BrowserEventSink));

class KelIEBaseRegistration : public ::testing::Test {
protected:
    // Runs after every test, also one stopped by a failed ASSERT, so the library is left
    // registered whatever the test did; regsvr32 must exit with 0.
    ~KelIEBaseRegistration() override { EXPECT_EQ(corvtest::RunRegsvr32(kDll), 0u); }
};

TEST_F(KelIEBaseRegistration, RegisteringWritesTheClassAndUnregisteringRemovesIt) {
    // ASSERT rather than EXPECT: the key checks say nothing useful about a registration that
    // failed.
    ASSERT_EQ(corvtest::RunRegsvr32(kDll), 0u);

    const std::string clsidKey = "CLSID\\" + kClsid;
    struct Expected {
        std::string key;
        // nullptr reads the key's default (unnamed) value; otherwise the named value, such as
        // "ThreadingModel".
        const char* value;
        std::string text;
    } expected[] = {
        {"AppID\\" + kAppId, nullptr, "KelIEBase"},
        {"AppID\\KelIEBase.DLL", "AppID", kAppId},
        {"KelIEBase.NetIEEmulator.1", nullptr, "NetIEEmulator Class"},
        {"KelIEBase.NetIEEmulator.1\\CLSID", nullptr, kClsid},
        {"KelIEBase.NetIEEmulator", nullptr, "NetIEEmulator Class"},
        {"KelIEBase.NetIEEmulator\\CLSID", nullptr, kClsid},
        {"KelIEBase.NetIEEmulator\\CurVer", nullptr, "KelIEBase.NetIEEmulator.1"},
        {clsidKey, nullptr, "NetIEEmulator Class"},
        {clsidKey + "\\ProgID", nullptr, "KelIEBase.NetIEEmulator.1"},
        {clsidKey + "\\VersionIndependentProgID", nullptr, "KelIEBase.NetIEEmulator"},
        {clsidKey + "\\InprocServer32", nullptr, kDll},
        {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsidKey + "\\TypeLib", nullptr, kLibId},
        {"TypeLib\\" + kLibId + "\\1.0", nullptr, "KelIEBase 1.0 Type Library"},
        {corvtest::TypeLibFileKey(kLibId), nullptr, kDll},
        {"Interface\\" + kIid + "\\ProxyStubClsid32", nullptr, kProxyStub},
        {"CLSID\\" + kProxyStub + "\\InprocServer32", nullptr, kDll},
    };
    // The key path streamed into each failure tells which entry differed, since several entries
    // expect the same text.
    for (const Expected& e : expected) EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, e.key, e.value), e.text) << e.key;
    // Programmable holds no value that is checked; only its presence is.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (clsidKey + "\\Programmable").c_str()));
    for (const std::string& unregistered : {kProxyClsid, kSinkClsid})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ("CLSID\\" + unregistered).c_str())) << unregistered;

    // The second argument true asks for the unregistering run, as the checks after it expect every
    // key to be gone.
    ASSERT_EQ(corvtest::RunRegsvr32(kDll, true), 0u);

    // Only top keys are checked, since a missing key leaves none of its subkeys; the type library
    // is checked at its GUID key, not at the version key written under it.
    for (const std::string& key : {"AppID\\" + kAppId, std::string("AppID\\KelIEBase.DLL"),
                                   std::string("KelIEBase.NetIEEmulator"), std::string("KelIEBase.NetIEEmulator.1"),
                                   clsidKey, "TypeLib\\" + kLibId, "Interface\\" + kIid, "CLSID\\" + kProxyStub})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key.c_str())) << key;
}

// The page and cursor classes: two ProgIDs each, each with a version-dependent twin, and a class
// key that names "KelIEBase.<class>.1" as its ProgID.
TEST_F(KelIEBaseRegistration, ThePageAndCursorClassesUnderTheirFourProgIDs) {
    ASSERT_EQ(corvtest::RunRegsvr32(kDll), 0u);

    struct Class {
        const char* name;
        std::string clsid;
        std::string iid;
    } classes[] = {
        {"SCPage", Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_SCPage)), Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_IID_ISCPage))},
        {"SCCursor", Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_SCCursor)),
         Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_IID_ISCCursor))},
    };
    for (const Class& c : classes) {
        // For SCPage: title "SCPage Class" and clsidKey "CLSID\\" followed by the class GUID text.
        const std::string name = c.name, title = name + " Class", clsidKey = "CLSID\\" + c.clsid;
        // Both ProgID families must carry the same five entries, each naming the same CLSID.
        for (const char* family : {"KelSSO.", "KelCom."}) {
            const std::string progid = family + name;
            EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, progid, nullptr), title) << progid;
            EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, progid + "\\CLSID", nullptr), c.clsid) << progid;
            // CurVer names the version-dependent twin, for example KelSSO.SCPage names
            // KelSSO.SCPage.1.
            EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, progid + "\\CurVer", nullptr), progid + ".1") << progid;
            EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, progid + ".1", nullptr), title) << progid;
            EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, progid + ".1\\CLSID", nullptr), c.clsid) << progid;
        }
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, clsidKey, nullptr), title);
        // The class key names a KelIEBase ProgID that is itself absent (checked at the end of this
        // loop), while its version-independent ProgID comes from the KelSSO family alone.
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, clsidKey + "\\ProgID", nullptr), "KelIEBase." + name + ".1");
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, clsidKey + "\\VersionIndependentProgID", nullptr), "KelSSO." + name);
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", nullptr), kDll);
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, clsidKey + "\\TypeLib", nullptr), kLibId);
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (clsidKey + "\\Programmable").c_str()));
        // Both interfaces use the same proxy/stub class as INetIEEmulator.
        EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, "Interface\\" + c.iid + "\\ProxyStubClsid32", nullptr), kProxyStub);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ("KelIEBase." + name + ".1").c_str()));
    }

    ASSERT_EQ(corvtest::RunRegsvr32(kDll, true), 0u);

    // After unregistration, every ProgID with its ".1" twin, the CLSID key and the interface key
    // of each class are checked absent.
    for (const Class& c : classes) {
        const std::string name = c.name;
        for (const std::string& key : {"KelSSO." + name, "KelSSO." + name + ".1", "KelCom." + name,
                                       "KelCom." + name + ".1", "CLSID\\" + c.clsid, "Interface\\" + c.iid})
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key.c_str())) << key;
    }
}

}  // namespace
