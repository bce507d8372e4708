// Windows shaped like Internet Explorer's, for the window-finding tests:
//   IEWindowTree.exe frame TITLE READY [tab]
//       an "IEFrame" titled TITLE holding a "Frame Tab" (with "tab": and a "TabWindowClass" of
//       this process in it);
//   IEWindowTree.exe hung TITLE READY
//       an "IEFrame" titled TITLE holding an "Internet Explorer_Server" whose thread then stops
//       answering messages;
//   IEWindowTree.exe tab PARENT DELAY READY
//       after DELAY ms, a "TabWindowClass" child of window PARENT (decimal handle), which may
//       belong to another process.
// Each sets the named event READY once its windows exist, and ends when its window is gone (the
// hung one when it is ended).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

const UINT_PTR kWatchTimer = 1;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && !GetParent(hwnd)) PostQuitMessage(0);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RegisterClassNamed(const char* name) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

HWND Child(const char* cls, HWND parent) {
    return CreateWindowExA(WS_EX_NOPARENTNOTIFY, cls, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

void SignalReady(const char* name) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (event) {
        SetEvent(event);
        CloseHandle(event);
    }
}

// Runs until the watched window is gone.
int Pump(HWND watched) {
    SetTimer(nullptr, kWatchTimer, 200, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !IsWindow(watched)) break;
        DispatchMessageA(&msg);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    for (const char* name : {"IEFrame", "Frame Tab", "TabWindowClass", "Internet Explorer_Server"})
        RegisterClassNamed(name);
    if (mode == "frame") {
        HWND frame = CreateWindowExA(0, "IEFrame", argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        HWND frameTab = Child("Frame Tab", frame);
        if (argc > 4 && std::string(argv[4]) == "tab") Child("TabWindowClass", frameTab);
        SignalReady(argv[3]);
        return Pump(frame);
    }
    if (mode == "hung") {
        HWND frame = CreateWindowExA(0, "IEFrame", argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        Child("Internet Explorer_Server", frame);
        SignalReady(argv[3]);
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "tab" && argc >= 5) {
        HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(std::strtoll(argv[2], nullptr, 10)));
        Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
        HWND tab = Child("TabWindowClass", parent);
        SignalReady(argv[4]);
        return tab ? Pump(parent) : 1;
    }
    return 2;
}
