/*
 * Opens or creates the user's named session mapping and keeps one view of it until Unmap or
 * destruction. MapNamed tries to open an existing mapping first and creates one only when none
 * exists. Only the creating process zeroes the area and sets the version to all ones and the tick
 * fields to kNoTick, so a mapping other processes already use is not reset.
 */
#include "SessionSharedMemory.h"

#include <string.h>

#include "RzUtils.h"
#include "UserLoginName.h"

namespace {

const CorvLogLevel kLogMapping = 0x00000001;

}  // namespace

SessionMapping::~SessionMapping() { Unmap(); }

void SessionMapping::Unmap() {
    if (m_view) UnmapViewOfFile(m_view);
    if (m_mapping) CloseHandle(m_mapping);
    m_view = nullptr;
    m_mapping = nullptr;
    m_created = false;
}

CStringA SessionMapping::NameFor(const CStringA& loginName) {
    return CStringA("Corv") + kSessionMappingGuid + "-" + loginName;
}

bool SessionMapping::Map() {
    CStringA loginName;
    RzUtilsGetUserLoginName(&loginName);
    return MapNamed(NameFor(loginName));
}

bool SessionMapping::MapNamed(const CStringA& name) {
    // A second call while mapped keeps the open view, even when given another name.
    if (m_view) return true;
    const DWORD size = sizeof(SessionSharedMemory);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE | FILE_MAP_READ, FALSE, name);
    bool created = false;
    if (!mapping) {
        // Clears any earlier error so that the already-exists test reads only what
        // CreateFileMappingA set.
        SetLastError(ERROR_SUCCESS);
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
        // Another process may have created it between the two calls.
        created = mapping && GetLastError() != ERROR_ALREADY_EXISTS;
    }
    if (!mapping) {
        RzUtilsLogError(GetLastError(), kLogMapping, "%s CreateFileMapping", "MapMemory");
        return false;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, size);
    if (!view) {
        RzUtilsLogError(GetLastError(), kLogMapping, "%s MapViewOfFile", "MapMemory");
        // The members are set only once both steps succeed, so the handle is closed here and
        // nothing stays open.
        CloseHandle(mapping);
        return false;
    }
    m_mapping = mapping;
    m_view = static_cast<SessionSharedMemory*>(view);
    m_created = created;
    if (created) {
        memset(m_view, 0, size);
        m_view->serverVersion = ~0ULL;
        m_view->activityTick = SessionSharedMemory::kNoTick;
        m_view->reserved1 = SessionSharedMemory::kNoTick;
        m_view->downloadTick = SessionSharedMemory::kNoTick;
        m_view->storeChangeTick = SessionSharedMemory::kNoTick;
    }
    return true;
}
