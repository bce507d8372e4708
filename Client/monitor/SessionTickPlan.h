// What one session tick does with the session's remaining seconds: the login-expiry warning
// comes 15 minutes before the end, the next tick either then or at the end.
#pragma once

struct SessionTickPlan {
    bool closeWarning = false;  // no session: close an open warning, keep the timer as it is
    bool rearm = false;         // kill the session timer and set it again to periodMs
    unsigned long periodMs = 0;
    bool showWarning = false;   // show the login-expiry dialog (none is open)
};

inline constexpr long kSessionWarningSeconds = 900;

inline SessionTickPlan PlanSessionTick(long remainingSeconds, bool warningOpen) {
    SessionTickPlan plan;
    if (remainingSeconds <= 0) {
        plan.closeWarning = warningOpen;
        return plan;
    }
    plan.rearm = true;
    if (remainingSeconds > kSessionWarningSeconds) {
        plan.periodMs = static_cast<unsigned long>(remainingSeconds - kSessionWarningSeconds) * 1000UL;
    } else {
        plan.periodMs = static_cast<unsigned long>(remainingSeconds) * 1000UL;
        plan.showWarning = !warningOpen;
    }
    return plan;
}
