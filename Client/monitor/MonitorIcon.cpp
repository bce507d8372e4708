/*
 * Loads the program's icon resource at the system's big or small icon size.
 */
#include "MonitorIcon.h"

#include "MonitorResource.h"

HICON MonitorIcon(bool bBig) {
    // LR_SHARED leaves the handle to the system, so callers must not destroy it.
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MONITOR), IMAGE_ICON,
                                         GetSystemMetrics(bBig ? SM_CXICON : SM_CXSMICON),
                                         GetSystemMetrics(bBig ? SM_CYICON : SM_CYSMICON), LR_SHARED));
}
