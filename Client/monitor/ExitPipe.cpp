#include "ExitPipe.h"

#include <stdio.h>

#include <vector>

#include "MonitorOwnSender.h"
#include "RzUtils.h"
#include "ScopedHandle.h"

namespace {

const char kExitPipeStem[] = "\\\\.\\pipe\\022DFAB6-17E7-4B6D-968D-0F688D8FD642";
const DWORD kMaxMessageBytes = 16;

// A security descriptor whose DACL grants the process's own user, and nobody else, full access.
class CurrentUserOnlySecurity {
public:
    CurrentUserOnlySecurity() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        const bool haveUser = size && GetTokenInformation(token, TokenUser, m_user.data(), size, &size);
        CloseHandle(token);
        if (!haveUser) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        if (!InitializeAcl(acl, static_cast<DWORD>(m_acl.size()), ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
            !InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE))
            return;
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
        m_valid = true;
    }
    SECURITY_ATTRIBUTES* Attributes() { return m_valid ? &m_attributes : nullptr; }

private:
    std::vector<BYTE> m_user;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_descriptor = {};
    SECURITY_ATTRIBUTES m_attributes = {};
    bool m_valid = false;
};

// Waits for the operation's event or the exit event; true when the operation completed first.
// When the exit event comes first the operation is cancelled and its end awaited, so that its
// buffer can go.
bool WaitForOperation(HANDLE pipe, OVERLAPPED* operation, HANDLE exitEvent) {
    HANDLE events[2] = {operation->hEvent, exitEvent};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) return true;
    CancelIoEx(pipe, operation);
    DWORD ignored = 0;
    GetOverlappedResult(pipe, operation, &ignored, TRUE);
    return false;
}

}  // namespace

std::string ExitPipeName(DWORD processId) {
    char name[96];
    _snprintf(name, sizeof name, "%s-%08lx", kExitPipeStem, static_cast<unsigned long>(processId));
    name[sizeof name - 1] = 0;
    return name;
}

HANDLE CreateExitPipe(const std::string& name) {
    CurrentUserOnlySecurity security;
    if (!security.Attributes()) return INVALID_HANDLE_VALUE;
    const DWORD openMode = PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED;
    const DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT;
    HANDLE pipe = CreateNamedPipeA(name.c_str(), openMode, pipeMode | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 32, 500,
                                   security.Attributes());
    // Systems before Vista do not know the flag.
    if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        pipe = CreateNamedPipeA(name.c_str(), openMode, pipeMode, 1, 0, 32, 500, security.Attributes());
    return pipe;
}

void ServeExitPipe(HWND window, HANDLE exitEvent) {
    CScopedHandle pipe(CreateExitPipe(ExitPipeName(GetCurrentProcessId())));
    CScopedHandle connectEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!pipe.IsValid() || !connectEvent.IsValid()) {
        WaitForSingleObject(exitEvent, INFINITE);
        return;
    }
    OVERLAPPED connect = {};
    connect.hEvent = connectEvent.Get();
    // The exit event resets itself when a wait takes it: once seen, the thread ends at once.
    bool connected = ConnectNamedPipe(pipe.Get(), &connect) != FALSE;
    if (!connected) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            connected = true;
        } else if (error == ERROR_IO_PENDING) {
            if (!WaitForOperation(pipe.Get(), &connect, exitEvent)) return;
            connected = true;
        }
    }
    if (connected) {
        CScopedHandle readEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        char text[kMaxMessageBytes + 1] = {};
        OVERLAPPED read = {};
        read.hEvent = readEvent.Get();
        DWORD bytes = 0;
        bool done = readEvent.IsValid() && ReadFile(pipe.Get(), text, kMaxMessageBytes, &bytes, &read) != FALSE;
        if (!done && readEvent.IsValid() && GetLastError() == ERROR_IO_PENDING) {
            if (!WaitForOperation(pipe.Get(), &read, exitEvent)) return;
            done = GetOverlappedResult(pipe.Get(), &read, &bytes, FALSE) != FALSE;
        }
        // A longer message fails with ERROR_MORE_DATA and is dropped.
        if (done && bytes <= kMaxMessageBytes) {
            text[bytes] = 0;
            RzUtilsLog(0x30000008, "Exit pipe received msg: %s", text);
            SendMessageA(window, WM_SETTEXT, kMonitorOwnThreadLine, reinterpret_cast<LPARAM>(text));
        }
    }
    // The connect is not restarted: one client and one message per run of the monitor.
    WaitForSingleObject(exitEvent, INFINITE);
}
