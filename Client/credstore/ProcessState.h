// What every credential-manager object of the process shares: the store, the lockout settings
// read with the first object, the protected-mode answer and the login state (failed-login
// counter, lockout time and the two guards of Resume). Objects of several apartment threads may
// use it at once, so every field changes under the lock.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

#include "CMSESE.h"

struct ProcessState {
    std::mutex lock;
    long instances = 0;
    std::unique_ptr<CMSESE> store;
    // The lockout settings, read with the first object for the login code.
    unsigned long failedLoginLockoutSeconds = 0;
    unsigned long inactiveDaysLockout = 0;
    // IEIsProtectedModeProcess's answer, kept once it was given.
    bool protectedModeKnown = false;
    BOOL protectedMode = FALSE;

    // The login of this process (not shared with other processes).
    unsigned long failedLogins = 0;
    long long lockoutTime = 0;
    bool resumeRunning = false;      // a Resume of this process is running
    bool creatingDatabase = false;   // a Resume of this process is creating the database

    // Counts a failed local login. The fifth in a row starts a lockout: the counter goes back to 0,
    // the lockout time becomes now, and the result is true.
    bool CountFailedLogin(long long now);
    void ResetFailedLogins();
    void SetLockoutTime(long long time);
    unsigned long LockoutSeconds();
    unsigned long InactiveDays();
};

// Never destroyed: the store goes with the last object, and an object still alive when the
// process ends must not have its store torn down after the engine's library is gone.
ProcessState& Process();

// Takes one of the process's guard flags for a scope, when it is free; released at the scope's end.
class ProcessGuard {
public:
    explicit ProcessGuard(bool ProcessState::*flag);
    ~ProcessGuard();
    ProcessGuard(const ProcessGuard&) = delete;
    ProcessGuard& operator=(const ProcessGuard&) = delete;

    // False when the flag was taken already (by another call of the process).
    bool Taken() const { return m_taken; }
    // Releases the flag before the scope ends.
    void Release();

private:
    bool ProcessState::*m_flag;
    bool m_taken;
};
