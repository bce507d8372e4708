// typelibps.dll as the test prefix has it registered: the document engine's interfaces are
// marshaled through it, other libraries' interfaces are left to oleaut32, and unregistering gives
// them back. (Every test that drives the browser stand-in from another process marshals through it.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TypeLibPSGuids.h"

namespace {

// Registry values are compared without regard to case, so the case of this text does not matter.
const char kUniversalMarshaler[] = "{00020424-0000-0000-C000-000000000046}";
// This is the same text as TYPELIBPS_CLSID_TEXT in TypeLibPSGuids.h.
const std::string kOurs = "{85CD79F8-EC71-4CBF-BEBC-F65B4FB41E15}";

struct Interface {
    const char* name;
    const char* iid;
    // Set to false for an interface outside the document engine's library. Such an interface
    // expects oleaut32's marshaler whether typelibps is registered or not.
    bool documentEngine;
};
const Interface kInterfaces[] = {
    {"IHTMLDocument2", "{332C4425-26CB-11D0-B483-00C04FD90119}", true},
    {"IHTMLElement", "{3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}", true},
    {"IHTMLFormElement", "{3050F1F7-98B5-11CF-BB82-00AA00BDCE0B}", true},
    {"IWebBrowser2", "{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}", false},
};

// "<missing>" matches neither expected value, so an absent key fails the check and names the
// interface.
std::string MarshalerOf(const char* iid) {
    char value[64] = {};
    DWORD size = sizeof value;
    const std::string key = std::string("Interface\\") + iid + "\\ProxyStubClsid32";
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return "<missing>";
    return value;
}

void ExpectMarshalers(bool registered) {
    for (const Interface& i : kInterfaces) {
        // When registered, the document engine's interfaces expect ours and IWebBrowser2 keeps the
        // universal marshaler. When unregistered, every interface expects the universal marshaler.
        const std::string expected = registered && i.documentEngine ? kOurs : kUniversalMarshaler;
        EXPECT_STRCASEEQ(MarshalerOf(i.iid).c_str(), expected.c_str()) << i.name;
    }
}

// The DLL is looked for one folder above the test's own. For example, C:\out\tests\run.exe leads
// to the folder C:\out\tests, which gives C:\out\typelibps.dll.
std::string LibraryPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder.resize(folder.find_last_of('\\'));
    return folder.substr(0, folder.find_last_of('\\') + 1) + "typelibps.dll";
}

// This test relies on the test prefix having registered typelibps before any test runs.
TEST(TypeLibPS, TheDocumentEnginesInterfacesGoThroughItAndOthersStayWithOleaut32) { ExpectMarshalers(true); }

TEST(TypeLibPS, UnregisteringGivesTheInterfacesBackAndRegisteringTakesThemAgain) {
    HMODULE library = LoadLibraryA(LibraryPath().c_str());
    ASSERT_NE(library, nullptr) << LibraryPath();
    using Entry = HRESULT(WINAPI*)();
    auto unregister = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllUnregisterServer")));
    auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    ASSERT_TRUE(unregister && reg);

    // Unregistering first and registering again afterwards leaves the registry as the first test
    // expects it.
    ASSERT_EQ(unregister(), S_OK);
    ExpectMarshalers(false);
    char server[MAX_PATH] = {};
    DWORD size = sizeof server;
    // Unregistering deletes the class key, so reading the InprocServer32 value must fail.
    EXPECT_NE(RegGetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + kOurs + "\\InprocServer32").c_str(), nullptr, RRF_RT_REG_SZ,
                           nullptr, server, &size),
              ERROR_SUCCESS);

    ASSERT_EQ(reg(), S_OK);
    ExpectMarshalers(true);
    size = sizeof server;
    ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + kOurs + "\\InprocServer32").c_str(), nullptr,
                           RRF_RT_REG_SZ, nullptr, server, &size),
              ERROR_SUCCESS);
    // DllRegisterServer writes the path of the module that runs it, so the value must match the
    // path this test loaded.
    EXPECT_STRCASEEQ(server, LibraryPath().c_str());
}

}  // namespace
