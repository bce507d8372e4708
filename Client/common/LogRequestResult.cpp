/*
 * Success needs both a succeeded HRESULT and status 200. Any other status except -1 is logged as
 * an HTTP failure. With -1 the HRESULT is logged instead, followed by the system's message when
 * the HRESULT carries a Win32 code. Null name, description or status text is logged as empty.
 */
#include "HttpHelpers.h"

bool LogRequestResult(HRESULT hr, const char* pszName, const char* pszDescription, int nStatus,
                      const char* pszStatusText) {
    const char* name = pszName ? pszName : "";
    const char* description = pszDescription ? pszDescription : "";
    if (SUCCEEDED(hr) && nStatus == 200) {
        RzUtilsLog(0x30000002, "%s %s succeeded", name, description);
        return true;
    }
    if (nStatus != -1) {
        RzUtilsLog(2, "%s %s failed; status = %d(%s)", name, description, nStatus, pszStatusText ? pszStatusText : "");
        return false;
    }
    CStringA line;
    line.Format("%s %s failed; hr = 0x%08x", name, description, static_cast<unsigned>(hr));
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) {
        CStringA message;
        RzUtilsFormatErrorMsg(HRESULT_CODE(hr), &message);
        // The system's text ends in a line break; the result stays on one line.
        message.TrimRight("\r\n");
        line.AppendFormat(" (%s)", message.GetString());
    }
    RzUtilsLog(2, "%s", line.GetString());
    return false;
}
