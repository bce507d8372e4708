// The service's URLs and the scheme rules applied to them.
#include "CatchAtBoundary.h"
#include "RzUtils.h"

#ifndef CORV_DEFAULT_SERVER_URL
#error "CORV_DEFAULT_SERVER_URL, the default https base URL, comes from the build"
#endif

namespace {

// A failed or empty read falls back to the build's default; a configured URL is forced to https.
void GetServerURL(CStringA* pstrURL) {
    if (GetCorvRegStringValue("Server", pstrURL, CORVREG_USER_THEN_MACHINE) == ERROR_SUCCESS && !pstrURL->IsEmpty())
        VerifyProtocolHTTPS(pstrURL);
    else
        *pstrURL = CORV_DEFAULT_SERVER_URL;
}

}  // namespace

void VerifyProtocolHTTPS(CStringA* pstrURL) {
    CatchAtBoundary("VerifyProtocolHTTPS", [&] {
        if (!pstrURL) return;
        pstrURL->Replace("http://", "https://");
        CStringA scheme = pstrURL->Left(5);
        if (scheme.MakeLower() != "https") pstrURL->Insert(0, "https://");
    });
}

void VerifyProtocolHTTP(CStringA* pstrURL) {
    CatchAtBoundary("VerifyProtocolHTTP", [&] {
        if (!pstrURL) return;
        pstrURL->Replace("https://", "http://");
        CStringA scheme = pstrURL->Left(4);
        if (scheme.MakeLower() != "http") pstrURL->Insert(0, "http://");
    });
}

long RzUtilsGetCorvServerURL(CStringA* pstrURL) {
    return CatchAtBoundary<long>("RzUtilsGetCorvServerURL", ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE, [&]() -> long {
        // This gives 0 whenever the lambda finishes, even for a null pstrURL.
        if (pstrURL) GetServerURL(pstrURL);
        return 0;
    });
}

long RzUtilsGetCorvManagementURL(CStringA* pstrURL) {
    return CatchAtBoundary<long>("RzUtilsGetCorvManagementURL", ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE, [&]() -> long {
        if (!pstrURL) return 0;
        // The read's code is ignored, and only emptiness decides: an empty "ManagementPage" gives
        // the server URL with "/index.asp?page=manage" appended.
        GetCorvRegStringValue("ManagementPage", pstrURL, CORVREG_USER_THEN_MACHINE);
        if (!pstrURL->IsEmpty()) {
            VerifyProtocolHTTPS(pstrURL);
            return 0;
        }
        GetServerURL(pstrURL);
        *pstrURL += "/index.asp?page=manage";
        return 0;
    });
}

long RzUtilsGetUpdateServer(CStringA* pstrURL) {
    return CatchAtBoundary<long>("RzUtilsGetUpdateServer", ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE, [&]() -> long {
        if (!pstrURL) return 0;
        // An empty "UpdateServer" falls back to the server URL, which has already been forced to
        // https or is the build default.
        GetCorvRegStringValue("UpdateServer", pstrURL, CORVREG_USER_THEN_MACHINE);
        if (!pstrURL->IsEmpty())
            VerifyProtocolHTTPS(pstrURL);
        else
            GetServerURL(pstrURL);
        return 0;
    });
}
