// The diagnostic report as support gets it: CorvInfoDemo starts CorvInfo.exe (SSO option 'D',
// the service stand-in as the login server), clicks "&Copy to Clipboard", prints what the
// clipboard then holds and closes the program with "C&lose". The configuration is put back.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ProgramDialog.h"
#include "SavedValue.h"
#include "ServiceStubClient.h"

namespace {

std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text.assign(p, strnlen(p, GlobalSize(data)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

int main() {
    corvtest::ServiceStubClient stub;
    if (!stub.IsAvailable()) {
        std::printf("no service stand-in: %s\n", stub.WhyNot().c_str());
        return 1;
    }
    const char key[] = "Software\\DOV Services\\Corvanelink";
    corvbench::SavedValue option(HKEY_CURRENT_USER, key, "SSOOption", std::string("D"));
    corvbench::SavedValue server(HKEY_CURRENT_USER, key, "CVLMServer", stub.HttpsUrl());

    corvtest::ProgramDialog program(CORVINFO_EXE, "");
    if (!program.WaitForDialog("Corvanelink System Information")) {
        std::printf("CorvInfo did not open its dialog\n");
        return 1;
    }
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    program.Click(203);
    std::string text;
    // The clipboard's data lives only as long as CorvInfo does here: read it before closing.
    corvtest::Eventually([&] { return !(text = ClipboardText()).empty(); });
    std::printf("CorvInfo pid %lu, clipboard after \"Copy to Clipboard\" (%zu bytes, %s):\n%s",
                static_cast<unsigned long>(program.pid()), text.size(),
                text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? "ending in CR LF" : "NOT ending in CR LF",
                text.c_str());
    program.Click(204);
    const long code = program.process().Wait(20000);
    std::printf("\"Close\" clicked: CorvInfo ended with exit code %ld\n", code);
    return text.empty() || code != 0 ? 1 : 0;
}
