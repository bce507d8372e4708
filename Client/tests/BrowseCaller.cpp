// Calls BrowseToURL once in a fresh process, as CorvCli's callers do, so that each call sees the
// Windows version and Internet Explorer path that the test set up before starting it. The URL
// comes from CORV_BROWSE_URL, the log path from CORV_BROWSE_LOG; the exit code is the HRESULT.
#include <windows.h>

#include <vector>

#include "RzUtils.h"

namespace {

CStringA Environment(const char* pszName) {
    DWORD n = GetEnvironmentVariableA(pszName, nullptr, 0);
    if (n == 0) return CStringA();
    std::vector<char> text(n);
    GetEnvironmentVariableA(pszName, text.data(), n);
    return CStringA(text.data());
}

}  // namespace

int main() {
    RzUtilsStartLogging(Environment("CORV_BROWSE_LOG"));
    return static_cast<int>(BrowseToURL(0x1, Environment("CORV_BROWSE_URL"), "BrowseCaller"));
}
