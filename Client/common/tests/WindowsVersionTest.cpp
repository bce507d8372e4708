/*
 * Checks the OS name, the version text and the client type derived from an OSVERSIONINFOEXA
 * record. Record fills a record from chosen fields, so the Of functions can be driven with any
 * platform, version, product type, service pack, build and suite mask. RzUtilsGetOSName and
 * RzUtilsGetClientType apply the same rules to the running system.
 */
#include "WindowsVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// By default the record is a workstation with an empty service pack, build 0 and no suite bits.
// lstrcpynA bounds the service pack to the field and terminates it.
OSVERSIONINFOEXA Record(DWORD platform, DWORD major, DWORD minor, BYTE productType = VER_NT_WORKSTATION,
                        const char* servicePack = "", DWORD build = 0, WORD suite = 0) {
    OSVERSIONINFOEXA r = {};
    r.dwOSVersionInfoSize = sizeof r;
    r.dwPlatformId = platform;
    r.dwMajorVersion = major;
    r.dwMinorVersion = minor;
    r.dwBuildNumber = build;
    r.wProductType = productType;
    r.wSuiteMask = suite;
    lstrcpynA(r.szCSDVersion, servicePack, sizeof r.szCSDVersion);
    return r;
}

// The name is "Windows " plus a known name, then a space and the service pack when one is set.
// That is why " A" gives two spaces. An unknown NT minor version (0.0, 5.3 or 6.2) leaves just
// "Windows ". The server product type chooses the server name at 5.2 and 6.0, and a domain
// controller at 6.1 gives "Server 2008R2". Unknown 9x versions and unknown NT majors give an
// "Unrecognized" text with no service pack added.
TEST(OSName, Table) {
    const DWORD k9x = VER_PLATFORM_WIN32_WINDOWS, kNT = VER_PLATFORM_WIN32_NT;
    const BYTE kServer = VER_NT_SERVER;
    struct Case {
        OSVERSIONINFOEXA record;
        const char* name;
    } cases[] = {
        {Record(kNT, 0, 0), "Windows "},
        {Record(k9x, 4, 0, 0, " A"), "Windows 95  A"},
        {Record(k9x, 4, 10), "Windows 98"},
        {Record(k9x, 4, 90), "Windows ME"},
        {Record(k9x, 4, 20, 0, "x"), "Unrecognized WIN32_WINDOWS Minor Version"},
        {Record(k9x, 5, 0), "Unrecognized WIN32_WINDOWS Major Version"},
        {Record(kNT, 3, 51), "Windows NT"},
        {Record(kNT, 4, 0, VER_NT_WORKSTATION, "Service Pack 6"), "Windows NT Service Pack 6"},
        {Record(kNT, 5, 0), "Windows 2000"},
        {Record(kNT, 5, 1, VER_NT_WORKSTATION, "Service Pack 3"), "Windows XP Service Pack 3"},
        {Record(kNT, 5, 2, kServer), "Windows Server 2003"},
        {Record(kNT, 5, 3), "Windows "},
        {Record(kNT, 6, 0), "Windows Vista"},
        {Record(kNT, 6, 0, kServer), "Windows Server 2008"},
        {Record(kNT, 6, 1, VER_NT_WORKSTATION, "Service Pack 1"), "Windows 7 Service Pack 1"},
        {Record(kNT, 6, 1, VER_NT_DOMAIN_CONTROLLER), "Windows Server 2008R2"},
        {Record(kNT, 6, 2), "Windows "},
        {Record(kNT, 10, 0, VER_NT_WORKSTATION, "x"), "Unrecognized WIN32_NT Major Version"},
        {Record(VER_PLATFORM_WIN32s, 3, 1), "Unrecognized Platform ID"},
    };
    for (const Case& c : cases) {
        CStringA name = "previous";
        // A null version pointer is accepted, and the name output replaces "previous".
        RzUtilsGetOSNameOf(c.record, &name, nullptr);
        EXPECT_STREQ(name, c.name) << c.record.dwPlatformId << " " << c.record.dwMajorVersion << "."
                                   << c.record.dwMinorVersion;
    }
}

// The version text is major.minor.build. For the 9x record, the low word 0x08AE of the build value
// is 2222.
TEST(OSName, VersionNumbers) {
    CStringA version;
    RzUtilsGetOSNameOf(Record(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, "", 0x040A08AE), nullptr, &version);
    EXPECT_STREQ(version, "4.10.2222");  // Windows 9x: the low word of the build
    RzUtilsGetOSNameOf(Record(VER_PLATFORM_WIN32_NT, 6, 1, VER_NT_WORKSTATION, "", 7601), nullptr, &version);
    EXPECT_STREQ(version, "6.1.7601");
}

TEST(OSName, OfThisSystem) {
    // Wine's default prefix reports Windows 7 SP1.
    CStringA name, version;
    RzUtilsGetOSName(&name, &version);
    EXPECT_STREQ(name, "Windows 7 Service Pack 1");
    EXPECT_STREQ(version, "6.1.7601");
    // 6.1 counts as Vista or later.
    EXPECT_TRUE(RzUtilsIsVistaOrLater());
}

// Only the server record with the terminal-services bit gives 'B', even when the enterprise bit is
// also set. Workstations, including those with terminal or single-user bits, and 9x records all
// give 'A'.
TEST(ClientType, FromSuiteMask) {
    const DWORD kNT = VER_PLATFORM_WIN32_NT;
    struct Case {
        OSVERSIONINFOEXA record;
        char type;
    } cases[] = {
        {Record(kNT, 6, 1, VER_NT_SERVER, "", 0, VER_SUITE_TERMINAL), 'B'},
        {Record(kNT, 6, 1, VER_NT_SERVER, "", 0, VER_SUITE_TERMINAL | VER_SUITE_ENTERPRISE), 'B'},
        {Record(kNT, 6, 1, VER_NT_WORKSTATION, "", 0, VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS), 'A'},
        {Record(kNT, 6, 1, VER_NT_WORKSTATION, "", 0, VER_SUITE_SINGLEUSERTS), 'A'},
        {Record(kNT, 6, 1, VER_NT_WORKSTATION, "", 0, 0), 'A'},
        {Record(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, "", 0, VER_SUITE_TERMINAL), 'A'},
    };
    for (const Case& c : cases) EXPECT_EQ(RzUtilsGetClientTypeOf(c.record), c.type) << c.record.wSuiteMask;
}

}  // namespace
