// The monitor's own threads (exit pipe, polling fallback) send their lines to the window with
// this wParam, so that a line of theirs that arrives while another runs is always queued rather
// than refused as another process's "shutdown" would be.
#pragma once

#include <windows.h>

inline constexpr WPARAM kMonitorOwnThreadLine = 0x4F574E4C;
