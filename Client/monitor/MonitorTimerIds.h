// The export monitor's window timers. Their ids are fixed values derived from the
// acknowledgement, so that start-up and commands can post WM_TIMER to run a tick at once.
#pragma once

#include <windows.h>

#include "MonitorLink.h"

constexpr UINT_PTR MonitorIdRotated(DWORD value, unsigned bits) {
    return static_cast<DWORD>((value << bits) | (value >> (32 - bits)));
}

constexpr UINT_PTR IDT_EXPORT_POLL = MONITOR_ACK;                    // every 800 ms when polling
constexpr UINT_PTR IDT_UPDATE_CHECK = MonitorIdRotated(MONITOR_ACK, 4);  // every 4 hours
constexpr UINT_PTR IDT_LOGIN_EXPIRY = MonitorIdRotated(MONITOR_ACK, 8);  // the session check
// Only while a named export waits for its writer to let it go (HeldExports.h).
constexpr UINT_PTR IDT_HELD_EXPORT = MonitorIdRotated(MONITOR_ACK, 12);

static_assert(IDT_EXPORT_POLL != IDT_UPDATE_CHECK && IDT_EXPORT_POLL != IDT_LOGIN_EXPIRY &&
                  IDT_UPDATE_CHECK != IDT_LOGIN_EXPIRY && IDT_HELD_EXPORT != IDT_EXPORT_POLL &&
                  IDT_HELD_EXPORT != IDT_UPDATE_CHECK && IDT_HELD_EXPORT != IDT_LOGIN_EXPIRY,
              "timer ids must differ");
