// The application object of CVLPort: start-up (registration, the frame and its view, the
// registered message), shut-down and the About box.
#pragma once

#include <afxwin.h>

class CCVLPortApp : public CWinApp {
public:
    CCVLPortApp() noexcept = default;

    BOOL InitInstance() override;
    int ExitInstance() override;

    afx_msg void OnAppAbout();

protected:
    DECLARE_MESSAGE_MAP()
};

extern CCVLPortApp theApp;
