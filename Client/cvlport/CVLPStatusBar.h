// The frame's status bar: the message pane and the security pane, whose tooltip names the
// security state the frame shows.
#pragma once

#include <afxext.h>

class CCVLPStatusBar : public CStatusBar {
public:
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
};
