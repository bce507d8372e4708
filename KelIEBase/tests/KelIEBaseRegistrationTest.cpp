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

std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; text && *text; ++text) s += static_cast<char>(*text);
    return s;
}

const std::string kLibId = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_LIBID));
const std::string kAppId = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_APPID));
const std::string kProxyStub = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_PSFACTORY));
const std::string kClsid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_NetIEEmulator));
const std::string kIid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_IID_INetIEEmulator));
const std::string kProxyClsid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_WB2Proxy));
const std::string kSinkClsid = Narrow(KELIEBASE_GUID_TEXT(KELIEBASE_CLSID_BrowserEventSink));

class KelIEBaseRegistration : public ::testing::Test {
protected:
    ~KelIEBaseRegistration() override { EXPECT_EQ(corvtest::RunRegsvr32(kDll), 0u); }
};

TEST_F(KelIEBaseRegistration, RegisteringWritesTheClassAndUnregisteringRemovesIt) {
    ASSERT_EQ(corvtest::RunRegsvr32(kDll), 0u);

    const std::string clsidKey = "CLSID\\" + kClsid;
    struct Expected {
        std::string key;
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
    for (const Expected& e : expected) EXPECT_EQ(StringOf(HKEY_CLASSES_ROOT, e.key, e.value), e.text) << e.key;
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (clsidKey + "\\Programmable").c_str()));
    for (const std::string& unregistered : {kProxyClsid, kSinkClsid})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ("CLSID\\" + unregistered).c_str())) << unregistered;

    ASSERT_EQ(corvtest::RunRegsvr32(kDll, true), 0u);

    for (const std::string& key : {"AppID\\" + kAppId, std::string("AppID\\KelIEBase.DLL"),
                                   std::string("KelIEBase.NetIEEmulator"), std::string("KelIEBase.NetIEEmulator.1"),
                                   clsidKey, "TypeLib\\" + kLibId, "Interface\\" + kIid, "CLSID\\" + kProxyStub})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key.c_str())) << key;
}

}  // namespace
