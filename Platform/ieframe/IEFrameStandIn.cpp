// ieframe.dll stand-in: Internet Explorer's protected-mode functions, which Wine's ieframe.dll
// lacks. What they answer is chosen per call by environment variables (read by this DLL alone):
//   CORV_IEFRAME_PROTECTED     "yes" / "no" (missing: no) or an HRESULT such as 0x80004005:
//                              IEIsProtectedModeProcess's answer
//   CORV_IEFRAME_OPEN_PREFIXES URL prefixes, separated by ";", that are not protected (S_FALSE);
//                              other http and https URLs are (S_OK); anything else is not
//   CORV_IEFRAME_LAUNCH        the program that IELaunchURL starts as "PROGRAM" URL, or an
//                              HRESULT it returns (missing: E_NOTIMPL)
#include <windows.h>

#include <string>
#include <vector>

namespace {

struct LaunchInfo {  // IELAUNCHURLINFO
    DWORD cbSize;
    DWORD dwCreationFlags;
    DWORD dwLaunchOptionFlags;
};

std::wstring Setting(const wchar_t* name) {
    wchar_t buffer[2048] = {};
    DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    return n > 0 && n < 2048 ? std::wstring(buffer, n) : std::wstring();
}

// An HRESULT written as 0x followed by hexadecimal digits.
bool ParseHresult(const std::wstring& text, HRESULT* hr) {
    if (text.size() < 3 || text[0] != L'0' || (text[1] != L'x' && text[1] != L'X')) return false;
    wchar_t* end = nullptr;
    unsigned long value = wcstoul(text.c_str() + 2, &end, 16);
    if (!end || *end != L'\0') return false;
    *hr = static_cast<HRESULT>(value);
    return true;
}

bool StartsWithNoCase(const wchar_t* text, const std::wstring& prefix) {
    return !prefix.empty() && _wcsnicmp(text, prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI IEIsProtectedModeProcess(BOOL* pbResult) {
    if (!pbResult) return E_POINTER;
    *pbResult = FALSE;
    const std::wstring setting = Setting(L"CORV_IEFRAME_PROTECTED");
    HRESULT hr = S_OK;
    if (ParseHresult(setting, &hr)) return hr;
    *pbResult = _wcsicmp(setting.c_str(), L"yes") == 0 ? TRUE : FALSE;
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI IEIsProtectedModeURL(LPCWSTR lpwstrUrl) {
    if (!lpwstrUrl) return E_INVALIDARG;
    if (!StartsWithNoCase(lpwstrUrl, L"http:") && !StartsWithNoCase(lpwstrUrl, L"https:")) return S_FALSE;
    const std::wstring prefixes = Setting(L"CORV_IEFRAME_OPEN_PREFIXES");
    size_t start = 0;
    while (start < prefixes.size()) {
        size_t end = prefixes.find(L';', start);
        if (end == std::wstring::npos) end = prefixes.size();
        if (StartsWithNoCase(lpwstrUrl, prefixes.substr(start, end - start))) return S_FALSE;
        start = end + 1;
    }
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI IELaunchURL(LPCWSTR lpwstrUrl, PROCESS_INFORMATION* lpProcInfo,
                                                            void* lpInfo) {
    if (!lpwstrUrl || !lpProcInfo) return E_INVALIDARG;
    const std::wstring program = Setting(L"CORV_IEFRAME_LAUNCH");
    HRESULT hr = E_NOTIMPL;
    if (program.empty() || ParseHresult(program, &hr)) return hr;
    const auto* info = static_cast<const LaunchInfo*>(lpInfo);
    const DWORD flags = info && info->cbSize >= sizeof(LaunchInfo) ? info->dwCreationFlags : 0;
    std::wstring command = L"\"" + program + L"\" " + lpwstrUrl;
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si,
                        lpProcInfo))
        return HRESULT_FROM_WIN32(GetLastError());
    return S_OK;
}
