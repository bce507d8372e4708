// What the security pane shows for a security state (the browser's secure-lock-icon value):
// its icon and the string of its tooltip. A state outside 0 to 6 shows as unsecure: the pane
// never claims security for a value it does not know.
#pragma once

#include "CVLPortResource.h"

struct SecurityPaneLook {
    unsigned icon;
    unsigned text;
};

inline SecurityPaneLook SecurityPaneFor(long state) noexcept {
    switch (state) {
    case 1: return {IDI_UNSECURE, IDS_SECURE_MIXED};
    case 2: return {IDI_SECURE, IDS_SECURE_UNKNOWN};
    case 3: return {IDI_SECURE, IDS_SECURE_40};
    case 4: return {IDI_SECURE, IDS_SECURE_56};
    case 5: return {IDI_FORTEZZA, IDS_SECURE_FORTEZZA};
    case 6: return {IDI_SECURE, IDS_SECURE_128};
    default: return {IDI_UNSECURE, IDS_SECURE_UNSECURE};
    }
}
