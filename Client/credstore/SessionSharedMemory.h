// The user's session mapping: 64 KB of named shared memory through which every process of the
// user sees one login session, the store-change tick of the credential database, the login
// server's facts and, in the server-backed mode, the carrier list. Its name is "Corv", a fixed
// GUID, "-" and the user's login name. Numbers are little-endian, texts 8-bit and NUL-terminated.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include <stddef.h>

#include "CMSESE.h"

#pragma pack(push, 4)
struct SessionSharedMemory {
    ULONGLONG serverVersion;    // all ones until known
    DWORD secureFlag;           // 1 when the login server is reached over TLS
    DWORD listLength;           // byte length of the carrier list
    DWORD activityTick;         // GetTickCount of the session's last use; kNoTick when none
    DWORD reserved1;            // kNoTick in a new mapping and after log-out
    DWORD downloadTick;         // GetTickCount of the last stored carrier list; kNoTick when none
    DWORD storeChangeTick;      // the credential database's change tick (CMSESE); kNoTick unset
    LONG sessionHandle;         // 0 without a session
    LONG proxyState;            // 0 not looked up, 2 running, 1 done (interlocked only)
    char proxy[128];
    char proxyBypass[128];
    BYTE sessionUserName[64];   // protected with the same-logon memory protection
    BYTE sessionPassword[64];   // protected with the same-logon memory protection
    char sessionId[64];         // the session GUID, 36 upper-case characters without braces
    BYTE reserved2[64];
    char carrierList[64984];

    static constexpr DWORD kNoTick = 0xFFFFFFFF;
};
#pragma pack(pop)

static_assert(sizeof(SessionSharedMemory) == 65536, "the session mapping is 64 KB");
static_assert(offsetof(SessionSharedMemory, storeChangeTick) == kStoreChangeTickOffset,
              "the database layer reads the store-change tick at this offset");
static_assert(offsetof(SessionSharedMemory, sessionHandle) == 32 && offsetof(SessionSharedMemory, proxy) == 40 &&
                  offsetof(SessionSharedMemory, sessionUserName) == 296 &&
                  offsetof(SessionSharedMemory, sessionId) == 424 && offsetof(SessionSharedMemory, carrierList) == 552,
              "the session mapping's layout is shared by every process of the user");

// The fixed GUID in the mapping's name, lower case with dashes and without braces.
inline constexpr char kSessionMappingGuid[] = "34bb36aa-debe-441b-9c16-d79b3aeb871a";

// One process's view of the user's session mapping, open from Map until destruction.
class SessionMapping {
public:
    SessionMapping() = default;
    ~SessionMapping();
    SessionMapping(const SessionMapping&) = delete;
    SessionMapping& operator=(const SessionMapping&) = delete;

    // "Corv" + the fixed GUID + "-" + the login name.
    static CStringA NameFor(const CStringA& loginName);

    // Opens the mapping of the calling user, or creates and initialises it when no process has
    // it yet. Failures are logged; false leaves nothing open.
    bool Map();
    // Opens or creates the mapping of this name (what Map does for the user's name).
    bool MapNamed(const CStringA& name);
    void Unmap();

    SessionSharedMemory* View() const { return m_view; }
    volatile DWORD* StoreChangeTick() const { return m_view ? &m_view->storeChangeTick : nullptr; }
    bool CreatedHere() const { return m_created; }

private:
    HANDLE m_mapping = nullptr;
    SessionSharedMemory* m_view = nullptr;
    bool m_created = false;
};
