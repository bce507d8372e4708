// The configured product and the kind of system the client runs on.
#include "RzUtils.h"
#include "WindowsVersion.h"

char RzUtilsGetDOVProductCode() {
    CStringA text;
    // The first character of DOVProduct when it is set and not empty. Otherwise a CVLSoftwareType
    // of "SW" gives 'S', and anything else gives 0.
    if (GetCorvRegStringValue("DOVProduct", &text, CORVREG_USER_THEN_MACHINE) == ERROR_SUCCESS && !text.IsEmpty())
        return text[0];
    GetCorvRegStringValue("CVLSoftwareType", &text, CORVREG_USER_THEN_MACHINE);
    return text == "SW" ? 'S' : 0;
}

const char* ProdCodeToProdName(char chProduct) {
    switch (chProduct) {
    case 'S': return "Corvanelink SSO";
    case 'A': return "Brevik";
    case 'B': return "Tolva";
    case 'C': return "Cresk";
    case 'D': return "CreskOnline";
    case 'E': return "DOVLumen";
    case 'F': return "Pexa";
    case 'G': return "Ulto";
    case 'H': return "TolvaOnline";
    case 'I': return "Merid";
    }
    // Any code outside 'S' and 'A' through 'I' gives "Unknown".
    return "Unknown";
}

char RzUtilsGetClientType() { return RzUtilsGetClientTypeOf(RzUtilsGetVersionRecord()); }

bool RzUtilsGetIs98() {
    // The static local is computed once, on the first call, and reused after that.
    static const bool s_is98 = RzUtilsGetVersionRecord().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    return s_is98;
}

bool RzUtilsUseIEForVelora() { return true; }

char RzUtilsGetSSOOption() {
    CStringA text;
    GetCorvRegStringValue("SSOOption", &text, CORVREG_USER_THEN_MACHINE);
    // The first character of SSOOption, or 0 when it is unset or empty.
    return text.IsEmpty() ? 0 : text[0];
}
