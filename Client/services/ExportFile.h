// One export file of the export directory while the request queue takes it: opened once, for
// reading, writing and deleting, without sharing, so that no other process (another poller
// included) reads, writes or renames it meanwhile. The same handle reads the export, marks it
// for deletion once its key file is durable, and wipes it; the file is gone when the handle
// closes, also when the process is killed.
#pragma once

#include <windows.h>

#include <string>

#include <atlstr.h>

#include "ScopedHandle.h"

class ExportFile {
public:
    enum class OpenResult {
        Opened,
        Busy,    // another handle holds it (sharing or lock violation): look again later
        Gone,    // no such file (taken by another process)
        Failed,  // any other reason: the export cannot be taken
    };

    OpenResult Open(const char* path);

    // The size, and the age of the last write in milliseconds.
    ULONGLONG Size() const;
    ULONGLONG AgeMs() const;

    // Reads the whole file from its start; false on a read failure.
    bool ReadAll(std::string* bytes) const;

    // Marks the open file for deletion when the handle closes.
    bool MarkForDeletion() const;

    // Overwrites the file (WipeFile) and closes the handle.
    void WipeAndClose();
    void Close() { m_file.Close(); }
    DWORD LastError() const { return m_error; }

private:
    CScopedHandle m_file;
    mutable DWORD m_error = 0;
};

// Renames the file in its folder to "Failed-<name>.fail", or "Failed-<name>.<n>.fail" when that
// name is taken, so that no search of the queue finds it again; the new path into *newPath.
// False when no name could be taken (the file stays as it is).
bool SetExportAside(const CStringA& path, CStringA* newPath);
