// The exit pipe: a local client outside the system opens the pipe of the monitor's process and
// writes one message of at most 16 bytes, a command line such as "shutdown", which the monitor
// runs as if it had come by WM_SETTEXT. One client and one message per run of the monitor.
#pragma once

#include <windows.h>

#include <string>

// "\\.\pipe\" + the pipe's GUID + "-" + the process id as 8 lower-case hexadecimal digits.
std::string ExitPipeName(DWORD processId);

// The pipe under that name, inbound, first and only instance, message mode, overlapped, open to
// the current user only and refusing remote clients (without that flag where the system refuses
// it). INVALID_HANDLE_VALUE when it cannot be created.
HANDLE CreateExitPipe(const std::string& name);

// Serves the pipe of this process until exitEvent is signalled: takes one message from the first
// client and sends it to the window as WM_SETTEXT (synchronously). A message of 17 bytes or more
// is dropped. Returns when exitEvent is signalled.
void ServeExitPipe(HWND window, HANDLE exitEvent);
