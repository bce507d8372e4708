/*
 * Each wrapper gets ieframe.dll through LoadIEFrame, looks up one entry point by name, and
 * forwards its arguments, giving E_NOTIMPL when either the library or the entry point is missing.
 * The LibraryHolder frees the reference on return. This holds whether the reference came from
 * GetModuleHandleEx, which adds one, or from LoadLibrary, so no wrapper keeps the library loaded.
 */
#include "IEFrame.h"

#include <memory>
#include <string>

namespace {

struct LibraryFreer {
    // The pointer typedef makes unique_ptr store the HMODULE itself rather than a pointer to one.
    typedef HMODULE pointer;
    void operator()(HMODULE h) const { FreeLibrary(h); }
};
typedef std::unique_ptr<HMODULE, LibraryFreer> LibraryHolder;

// The ieframe.dll already loaded in the process answers first (inside a Protected-Mode tab that is
// Internet Explorer's own); otherwise the system folder's, by its full path, never one found
// through the search order.
LibraryHolder LoadIEFrame() {
    HMODULE loaded = nullptr;
    if (GetModuleHandleExA(0, "ieframe.dll", &loaded)) return LibraryHolder(loaded);  // counted: freed after the call
    char folder[MAX_PATH] = {};
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // Zero means the call failed, and MAX_PATH or more means the folder did not fit. Both give an
    // empty holder, which callers turn into E_NOTIMPL.
    if (n == 0 || n >= MAX_PATH) return LibraryHolder();
    std::string path = std::string(folder) + "\\ieframe.dll";
    return LibraryHolder(LoadLibraryA(path.c_str()));
}

}  // namespace

HRESULT CallIELaunchURL(LPCWSTR pwszURL, PROCESS_INFORMATION* pProcInfo, IELAUNCHURLINFO* pInfo) {
    typedef HRESULT(WINAPI * IELaunchURLFn)(LPCWSTR, PROCESS_INFORMATION*, void*);
    LibraryHolder library = LoadIEFrame();
    if (!library) return E_NOTIMPL;
    auto launch = reinterpret_cast<IELaunchURLFn>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "IELaunchURL")));
    if (!launch) return E_NOTIMPL;
    return launch(pwszURL, pProcInfo, pInfo);
}

HRESULT CallIEIsProtectedModeProcess(BOOL* pbResult) {
    typedef HRESULT(WINAPI * IEIsProtectedModeProcessFn)(BOOL*);
    LibraryHolder library = LoadIEFrame();
    if (!library) return E_NOTIMPL;
    auto query = reinterpret_cast<IEIsProtectedModeProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "IEIsProtectedModeProcess")));
    if (!query) return E_NOTIMPL;
    return query(pbResult);
}

HRESULT CallIEIsProtectedModeURL(LPCWSTR pwszURL) {
    typedef HRESULT(WINAPI * IEIsProtectedModeURLFn)(LPCWSTR);
    LibraryHolder library = LoadIEFrame();
    if (!library) return E_NOTIMPL;
    auto query = reinterpret_cast<IEIsProtectedModeURLFn>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "IEIsProtectedModeURL")));
    if (!query) return E_NOTIMPL;
    return query(pwszURL);
}
