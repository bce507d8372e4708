// A stand-in browser window (built as iexplore.exe and other.exe): a visible top-level window
// of class "IEFrame" titled by its first argument. WM_CLOSE writes "<program>.closed" beside the
// program and ends it; without one it ends by itself after 60 seconds.
#include <windows.h>

#include <string>

namespace {

LRESULT CALLBACK FrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CLOSE) {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string closed(path);
        closed = closed.substr(0, closed.rfind('.')) + ".closed";
        HANDLE file = CreateFileA(closed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DestroyWindow(hWnd);
        return 0;
    }
    if (uMsg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR pszCommandLine, int) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = "IEFrame";
    if (!RegisterClassA(&wc)) return 1;
    HWND hWnd = CreateWindowA("IEFrame", pszCommandLine, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr, hInstance, nullptr);
    if (!hWnd) return 1;
    SetTimer(hWnd, 1, 60000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) DestroyWindow(hWnd);
        DispatchMessageA(&msg);
    }
    return 0;
}
