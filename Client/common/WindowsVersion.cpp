/*
 * Reads the Windows version once per process into a function-local static, which is also filled
 * when the module loads. From that record it derives a display name, a "major.minor.build" text, a
 * Vista test and a client-type letter. The name comes from a table keyed on platform, major and
 * minor version, and for version 6 the product type separates workstation from server names. The
 * ...Of forms apply the same rules to any record.
 */
#include "WindowsVersion.h"

namespace {

OSVERSIONINFOEXA ReadVersionRecord() {
    OSVERSIONINFOEXA record = {};
    // The basic size goes first because every platform accepts it. The extended form is asked for
    // only outside Windows 9x, and it replaces the basic record only when that call succeeds.
    record.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&record));
    if (record.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) {
        OSVERSIONINFOEXA extended = {};
        extended.dwOSVersionInfoSize = sizeof extended;
        if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended))) record = extended;
    }
    return record;
}

// Read at load, so that no caller waits for it later.
const OSVERSIONINFOEXA& g_loadTimeRecord = RzUtilsGetVersionRecord();

// The name for one record: appended to "Windows ", or a text that replaces it (*pbReplace).
const char* NameOf(const OSVERSIONINFOEXA& v, bool* pbReplace) {
    *pbReplace = false;
    // A zero major version, as in a record whose read left it zeroed, gives an empty name, so the
    // caller shows a bare "Windows ".
    if (v.dwMajorVersion == 0) return "";
    bool workstation = v.wProductType == VER_NT_WORKSTATION;
    switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        *pbReplace = true;
        if (v.dwMajorVersion != 4) return "Unrecognized WIN32_WINDOWS Major Version";
        *pbReplace = false;
        switch (v.dwMinorVersion) {
        case 0: return "95";
        case 10: return "98";
        case 90: return "ME";
        }
        *pbReplace = true;
        return "Unrecognized WIN32_WINDOWS Minor Version";
    case VER_PLATFORM_WIN32_NT:
        switch (v.dwMajorVersion) {
        case 3:
        case 4: return "NT";
        case 5:
            switch (v.dwMinorVersion) {
            case 0: return "2000";
            case 1: return "XP";
            case 2: return "Server 2003";
            }
            // A 5.x or 6.x minor version outside the table, such as 6.2, gives an empty name and
            // so a bare "Windows ", not an "Unrecognized" text.
            return "";
        case 6:
            switch (v.dwMinorVersion) {
            case 0: return workstation ? "Vista" : "Server 2008";
            case 1: return workstation ? "7" : "Server 2008R2";
            }
            return "";
        }
        *pbReplace = true;
        return "Unrecognized WIN32_NT Major Version";
    }
    *pbReplace = true;
    return "Unrecognized Platform ID";
}

}  // namespace

const OSVERSIONINFOEXA& RzUtilsGetVersionRecord() {
    // Filled on the first call only; later calls return the same record.
    static const OSVERSIONINFOEXA s_record = ReadVersionRecord();
    return s_record;
}

// Versions 6.0 and 6.1 give true, and 5.1 gives false.
bool RzUtilsIsVistaOrLater() { return RzUtilsGetVersionRecord().dwMajorVersion > 5; }

void RzUtilsGetOSNameOf(const OSVERSIONINFOEXA& record, CStringA* pstrName, CStringA* pstrVersion) {
    if (pstrName) {
        bool replace = false;
        const char* name = NameOf(record, &replace);
        // An "Unrecognized" text is used alone, without the service-pack text.
        if (replace) {
            *pstrName = name;
        } else {
            *pstrName = "Windows ";
            *pstrName += name;
            if (record.szCSDVersion[0]) {
                *pstrName += ' ';
                // strnlen bounds the service-pack text by its array, so a text without a
                // terminator still stops there. For example, "XP" and "Service Pack 3" give
                // "Windows XP Service Pack 3".
                pstrName->Append(record.szCSDVersion, static_cast<int>(strnlen(record.szCSDVersion,
                                                                                 sizeof record.szCSDVersion)));
            }
        }
    }
    if (pstrVersion) {
        // On Windows 9x only the low word of the build number is kept, because the high word holds
        // the major and minor version there.
        DWORD build = record.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? LOWORD(record.dwBuildNumber)
                                                                        : record.dwBuildNumber;
        pstrVersion->Format("%d.%d.%d", static_cast<int>(record.dwMajorVersion),
                            static_cast<int>(record.dwMinorVersion), static_cast<int>(build));
    }
}

void RzUtilsGetOSName(CStringA* pstrName, CStringA* pstrVersion) {
    RzUtilsGetOSNameOf(RzUtilsGetVersionRecord(), pstrName, pstrVersion);
}

char RzUtilsGetClientTypeOf(const OSVERSIONINFOEXA& record) {
    if (record.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return 'A';
    // 'B' needs the terminal-services bit set and the single-user bit clear, so a system with both
    // bits set gives 'A'; Windows 9x always gives 'A'.
    return (record.wSuiteMask & (VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS)) == VER_SUITE_TERMINAL ? 'B' : 'A';
}
