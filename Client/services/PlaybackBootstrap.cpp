/*
 * Holds the JScript bootstrap as one 8-bit string and keeps a file on disk equal to it byte for
 * byte. EnsurePlaybackBootstrap first asks HoldsBootstrap whether the file already matches, and
 * writes nothing in that case. Otherwise it opens or creates the file, writes the text, cuts off
 * any longer old content and flushes. When any of those steps fails, the file is deleted and the
 * caller gets the error as an HRESULT and the failing step through BootstrapStep.
 */
#include "PlaybackBootstrap.h"

#include <string.h>

#include "HttpHelpers.h"
#include "ScopedHandle.h"

const char kPlaybackBootstrap[] =
    "// Corvanelink playback: fetches the carrier's playback script from the service and runs it.\r\n"
    "var args = WScript.Arguments, named = {};\r\n"
    "for (var i = 0; i < args.length; i++) {\r\n"
    "    var item = args.Item(i), colon = item.indexOf(\":\");\r\n"
    "    if (item.charAt(0) == \"/\" && colon > 1) named[item.substring(1, colon).toLowerCase()] = item.substring(colon + 1);\r\n"
    "}\r\n"
    "var server = named[\"server\"] || \"\";\r\n"
    "if (!/^[a-z][a-z0-9+.\\-]*:\\/\\//i.test(server)) server = \"https://\" + server;\r\n"
    "if (!/^https:\\/\\/[^\\/]/i.test(server)) WScript.Quit(1);\r\n"
    "if (server.charAt(server.length - 1) != \"/\") server += \"/\";\r\n"
    "var http = new ActiveXObject(\"Microsoft.XMLHTTP\"), answer = \"\";\r\n"
    "try {\r\n"
    "    http.open(\"GET\", server + \"cpscript.asp?carrier=\" + encodeURIComponent(named[\"carrier\"] || \"\") +\r\n"
    "              \"&scriptNm=\" + encodeURIComponent(named[\"scriptname\"] || \"\"), false);\r\n"
    "    http.send();\r\n"
    "    if (http.readyState == 4 && http.status == 200) answer = http.responseText;\r\n"
    "} catch (e) {\r\n"
    "    answer = \"\";\r\n"
    "}\r\n"
    "// An answer cut short (fewer bytes than announced, a byte-order mark aside) is not run.\r\n"
    "try {\r\n"
    "    if (parseInt(http.getResponseHeader(\"Content-Length\"), 10) > unescape(encodeURIComponent(answer)).length + 3) answer = \"\";\r\n"
    "} catch (e) {\r\n"
    "}\r\n"
    "if (!answer) WScript.Quit(1);\r\n"
    "eval(answer);\r\n";

namespace {

// True when the file holds exactly the bootstrap's bytes.
bool HoldsBootstrap(const CStringA& path) {
    CScopedHandle in(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
    if (!in.IsValid()) return false;
    const DWORD expected = static_cast<DWORD>(strlen(kPlaybackBootstrap));
    // The buffer is two bytes longer than the text, so a file longer than the bootstrap reads back
    // more than expected and is refused instead of matching on its first bytes.
    char buffer[sizeof kPlaybackBootstrap + 1];
    DWORD read = 0;
    return ReadFile(in.Get(), buffer, sizeof buffer, &read, nullptr) && read == expected &&
           memcmp(buffer, kPlaybackBootstrap, expected) == 0;
}

}  // namespace

HRESULT EnsurePlaybackBootstrap(const CStringA& path, BootstrapStep* failedStep) {
    *failedStep = BootstrapStep::None;
    if (HoldsBootstrap(path)) return S_OK;
    // OPEN_ALWAYS keeps an existing file's bytes, so the SetEndOfFile after the write is what
    // drops a longer old content.
    CScopedHandle out(CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.IsValid()) {
        *failedStep = BootstrapStep::Create;
        return HResultFromWin32Error(GetLastError());
    }
    const DWORD length = static_cast<DWORD>(strlen(kPlaybackBootstrap));
    DWORD written = 0;
    if (!WriteFile(out.Get(), kPlaybackBootstrap, length, &written, nullptr) || written != length ||
        !SetEndOfFile(out.Get()) || !FlushFileBuffers(out.Get())) {
        const DWORD error = GetLastError();
        out.Close();
        DeleteFileA(path);
        *failedStep = BootstrapStep::Write;
        // A failed check can leave the last error at zero, as a short write does, so
        // ERROR_WRITE_FAULT is used then and the result is never S_OK.
        return HResultFromWin32Error(error ? error : ERROR_WRITE_FAULT);
    }
    return S_OK;
}
