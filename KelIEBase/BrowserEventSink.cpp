/*
 * Turns DWebBrowserEvents2 calls into log lines. Invoke picks the handled events by DISPID, checks
 * their argument count and passes the arguments in declaration order to handlers that log the URL
 * without its query. NavigateComplete2 and DocumentComplete share m_pTopLevelFrame, which tells
 * when the frame that finished navigating first has also finished its document.
 */
#include "BrowserEventSink.h"

#include <exdispid.h>

#include "AnsiText.h"
#include "CatchAtBoundary.h"
#include "RzUtils.h"
#include "VariantArgs.h"

namespace {

const CorvLogLevel kTrace = 0x30000040;

// The URL argument as the log shows it: without its query.
CStringA LoggedEventUrl(const VARIANT* url) { return LoggedUrlOf(VariantBstr(url)); }

}  // namespace

STDMETHODIMP CBrowserEventSink::Invoke(DISPID dispidMember, REFIID, LCID, WORD, DISPPARAMS* pdispparams, VARIANT*,
                                       EXCEPINFO*, UINT*) {
    return CatchAtComBoundary("CBrowserEventSink::Invoke", [&]() -> HRESULT {
        if (!pdispparams) return S_OK;
        // Example: with count 7, argument 1 (the URL of BeforeNavigate2) is rgvarg[5]. An index
        // past the count, or a null array, gives null, and the handlers receive that null as is.
        const UINT count = pdispparams->cArgs;
        // The event's argument i (from its first) is rgvarg[count - 1 - i].
        auto arg = [pdispparams, count](UINT i) -> const VARIANT* {
            return i < count && pdispparams->rgvarg ? &pdispparams->rgvarg[count - 1 - i] : nullptr;
        };
        switch (dispidMember) {
            case DISPID_BEFORENAVIGATE2:
                if (count >= 7) BeforeNavigate2(VariantDispatch(arg(0)), arg(1));
                break;
            case DISPID_NAVIGATECOMPLETE2:
                if (count >= 2) NavigateComplete2(VariantDispatch(arg(0)), arg(1));
                break;
            case DISPID_DOCUMENTCOMPLETE:
                if (count >= 2) DocumentComplete(VariantDispatch(arg(0)), arg(1));
                break;
            case DISPID_NAVIGATEERROR:
                // NavigateError's arguments are frame, URL, target frame name, status code and
                // cancel flag, so the status is argument 3.
                if (count >= 5) NavigateError(VariantDispatch(arg(0)), arg(1), arg(3));
                break;
            default:
                // DownloadBegin, DownloadComplete and the other events are not logged.
                break;
        }
        return S_OK;
    });
}

void CBrowserEventSink::BeforeNavigate2(IDispatch*, const VARIANT* URL) {
    RzUtilsLog(kTrace, "CBrowserEventSink::BeforeNavigate2(%s)", LoggedEventUrl(URL).GetString());
}

void CBrowserEventSink::NavigateComplete2(IDispatch* pDisp, const VARIANT* URL) {
    // Later NavigateComplete2 calls, such as those of inner frames, leave it unchanged until
    // DocumentComplete for this same pointer clears it.
    if (!m_pTopLevelFrame) m_pTopLevelFrame = pDisp;
    RzUtilsLog(kTrace, "CBrowserEventSink::NavigateComplete2(%s)", LoggedEventUrl(URL).GetString());
}

void CBrowserEventSink::DocumentComplete(IDispatch* pDisp, const VARIANT* URL) {
    RzUtilsLog(kTrace, "CBrowserEventSink::DocumentComplete(%s)", LoggedEventUrl(URL).GetString());
    // The match is by pointer value, so the completion of a nested frame's document leaves the
    // record in place.
    if (pDisp && pDisp == m_pTopLevelFrame) {
        RzUtilsLog(kTrace, "---pDisp is for top-level navigating frame: document is complete");
        m_pTopLevelFrame = nullptr;
    }
}

void CBrowserEventSink::NavigateError(IDispatch*, const VARIANT* URL, const VARIANT* StatusCode) {
    // The status is printed both signed and as its 32-bit pattern; for example, -1 logs as
    // -1(0xffffffff).
    const long status = VariantLong(StatusCode);
    RzUtilsLog(kTrace, "CBrowserEventSink::NavigateError, URL=%s, error=%ld(0x%08lx)", LoggedEventUrl(URL).GetString(),
               status, static_cast<unsigned long>(status));
}
