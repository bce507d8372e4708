/*
 * Holds the process-wide state that Process() returns. Each accessor holds the state's mutex.
 * ProcessGuard uses a pointer to a bool member to claim one flag under that same mutex.
 */
#include "ProcessState.h"

namespace {

const unsigned long kFailuresBeforeLockout = 5;

}  // namespace

ProcessState& Process() {
    // The static pointer is set once, thread-safely, on the first call.
    static ProcessState* state = new ProcessState;
    return *state;
}

bool ProcessState::CountFailedLogin(long long now) {
    std::lock_guard<std::mutex> hold(lock);
    // Calls one to four return false. The fifth brings the counter to 5, resets it to 0, records
    // now and returns true.
    if (++failedLogins < kFailuresBeforeLockout) return false;
    failedLogins = 0;
    lockoutTime = now;
    return true;
}

void ProcessState::ResetFailedLogins() {
    std::lock_guard<std::mutex> hold(lock);
    failedLogins = 0;
}

void ProcessState::SetLockoutTime(long long time) {
    std::lock_guard<std::mutex> hold(lock);
    lockoutTime = time;
}

unsigned long ProcessState::LockoutSeconds() {
    std::lock_guard<std::mutex> hold(lock);
    return failedLoginLockoutSeconds;
}

unsigned long ProcessState::InactiveDays() {
    std::lock_guard<std::mutex> hold(lock);
    return inactiveDaysLockout;
}

ProcessGuard::ProcessGuard(bool ProcessState::*flag) : m_flag(flag), m_taken(false) {
    ProcessState& process = Process();
    std::lock_guard<std::mutex> hold(process.lock);
    // Test and set happen under one lock, so of two concurrent guards on a flag only one takes it.
    if (!(process.*m_flag)) {
        process.*m_flag = true;
        m_taken = true;
    }
}

ProcessGuard::~ProcessGuard() { Release(); }

void ProcessGuard::Release() {
    // A guard that never took the flag, or has already released it, cannot clear a flag that
    // another guard holds.
    if (!m_taken) return;
    ProcessState& process = Process();
    std::lock_guard<std::mutex> hold(process.lock);
    process.*m_flag = false;
    m_taken = false;
}
