// The exported entries of WMX.DLL over a table of 63 open files per process.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "StoreImage.h"
#include "wmx.h"

namespace {

// Valid handles run from 1 to 63. g_files therefore has 64 slots, with slot 0 left empty.
const int kMaxHandles = 63;
// 64 MiB, or 67,108,864 bytes. ReadWhole reports any larger file as corrupt.
const DWORD kMaxFileSize = 64 * 1024 * 1024;
const char kOpenErrorSwitch[] = "CORV_WMX_OPEN_ERROR";

// One open file: the OS handle, closed by the destructor, and the whole contents parsed into
// image. The next and positioned fields form the read cursor shared by GetFirst, GetNext and
// GetEqualOrGreater. The changed field tells CloseSlot to write the image back.
struct OpenStore {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string path;
    long mode = WMX_MODE_SHARED_READ;
    wmxfile::StoreImage image;
    size_t next = 0;  // position of the record that GetNext returns
    bool positioned = false;
    bool changed = false;

    ~OpenStore() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

// Guards g_files and every OpenStore. Each entry that touches them takes it.
std::mutex g_lock;
std::unique_ptr<OpenStore> g_files[kMaxHandles + 1];  // index 0 is never a handle

// Treats the BSTR as raw bytes of SysStringByteLen length, so odd lengths and embedded nulls
// survive. A null pointer or a null BSTR gives an empty string.
std::string BytesOf(const BSTR* text) {
    if (!text || !*text) return std::string();
    return std::string(reinterpret_cast<const char*>(*text), SysStringByteLen(*text));
}

BSTR ByteBstr(const std::string& bytes) { return SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size())); }

// Masks off the WMX_HANDLE_FLAG bits before the range check, so a handle finds the same slot with
// or without the flag.
OpenStore* Find(const long* handle) {
    if (!handle) return nullptr;
    const long h = *handle & ~static_cast<long>(WMX_HANDLE_FLAG);
    return h >= 1 && h <= kMaxHandles ? g_files[h].get() : nullptr;
}

// Sharing, lock and access errors become "denied". Every other error, including a missing file,
// becomes an I/O error.
long CodeOfOpenError(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_ACCESS_DENIED:
            return -WMX_ERR_DENIED;
        default:
            return -WMX_ERR_IO;
    }
}

// The test switch: the n-th call (counting down in the process's environment) fails with -code.
bool SwitchedOpenError(long* result) {
    char value[64] = {};
    DWORD length = GetEnvironmentVariableA(kOpenErrorSwitch, value, sizeof value);
    // A length of 0 means the variable is unset. A length of sizeof value or more means it did not
    // fit.
    if (length == 0 || length >= sizeof value) return false;
    char* rest = nullptr;
    long n = strtol(value, &rest, 10);
    if (!rest || *rest != ':') return false;
    long code = strtol(rest + 1, nullptr, 10);
    if (n <= 1) {
        SetEnvironmentVariableA(kOpenErrorSwitch, nullptr);
        *result = -code;
        return true;
    }
    char next[64];
    _snprintf(next, sizeof next, "%ld:%ld", n - 1, code);
    next[sizeof next - 1] = 0;
    SetEnvironmentVariableA(kOpenErrorSwitch, next);
    return false;
}

// Reads from the handle's current position, which is the start for a freshly opened file. An empty
// file gives empty bytes and 0, which ParseStoreImage then rejects as foreign. A short read counts
// as an I/O error.
long ReadWhole(HANDLE file, std::string* bytes) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) return -WMX_ERR_IO;
    if (size.QuadPart > kMaxFileSize) return -WMX_ERR_CORRUPT;
    bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes->empty() && (!ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) ||
                            read != bytes->size()))
        return -WMX_ERR_IO;
    return 0;
}

// Writes the file's new contents beside it and moves them into its place, so that the file holds
// either its old or its new contents whatever happens meanwhile.
bool WriteThroughTemporary(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".wmxnew";
    // CREATE_ALWAYS overwrites any temporary left over from an earlier attempt. Share mode 0 keeps
    // others out while it is written.
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is flushed. The temporary is
    // deleted on any failure.
    if (ok) ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}

// Takes ownership out of the slot first, so the slot is freed even when writing fails. An
// unchanged store simply closes its handle through the destructor.
long CloseSlot(long h) {
    std::unique_ptr<OpenStore> open = std::move(g_files[h]);
    if (!open) return -WMX_ERR_NOT_OPEN;
    if (!open->changed) return 0;
    // The exclusive handle keeps everyone out until the new contents are in place.
    CloseHandle(open->file);
    open->file = INVALID_HANDLE_VALUE;
    return WriteThroughTemporary(open->path, wmxfile::SerializeStoreImage(open->image)) ? 0 : -WMX_ERR_IO;
}

// Returns the lowest free slot, so handles are reused from 1 upward.
long FreeSlot() {
    for (long h = 1; h <= kMaxHandles; ++h)
        if (!g_files[h]) return h;
    return -WMX_ERR_TOO_MANY;
}

// Called with g_lock held. Checks run in order: mode, test switch, free slot, then path. An
// embedded null would cut the path short for CreateFileA. On any failure after CreateFileA, the
// unique_ptr closes the file and the slot stays empty.
long OpenLocked(const std::string& path, long mode) {
    if (mode != WMX_MODE_EXCLUSIVE && mode != WMX_MODE_SHARED_READ) return -WMX_ERR_ACCESS;
    long result = 0;
    if (SwitchedOpenError(&result)) return result;
    long h = FreeSlot();
    if (h < 0) return h;
    if (path.empty() || path.find('\0') != std::string::npos) return -WMX_ERR_IO;

    std::unique_ptr<OpenStore> open(new OpenStore);
    open->path = path;
    open->mode = mode;
    const bool exclusive = mode == WMX_MODE_EXCLUSIVE;
    // Exclusive mode opens read/write with no sharing. Shared-read mode lets other readers in but
    // no writers.
    open->file = CreateFileA(path.c_str(), exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                             exclusive ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (open->file == INVALID_HANDLE_VALUE) return CodeOfOpenError(GetLastError());
    std::string bytes;
    if ((result = ReadWhole(open->file, &bytes)) != 0) return result;
    if ((result = wmxfile::ParseStoreImage(bytes, &open->image)) != 0) return result;
    g_files[h] = std::move(open);
    return h;
}

}  // namespace

extern "C" {

// block[0] selects the operation, and results come back in block[6]. CLOSE_ALL frees every slot,
// and if any changed store fails to write, block[6] gets -WMX_ERR_IO. The function itself still
// returns 0.
long WINAPI wmx_udt(long* block) {
    if (!block) return -WMX_ERR_NOT_OPEN;
    switch (block[0]) {
        case WMX_UDT_VERSION:
            block[6] = WMX_LIBRARY_VERSION;
            return 0;
        case WMX_UDT_CLOSE_ALL: {
            std::lock_guard<std::mutex> hold(g_lock);
            long result = 0;
            for (long h = 1; h <= kMaxHandles; ++h)
                if (g_files[h] && CloseSlot(h) != 0) result = -WMX_ERR_IO;
            block[6] = result;
            return 0;
        }
        default:
            return -WMX_ERR_NOT_OPEN;
    }
}

long WINAPI wmx_Open(BSTR* path, long* mode) {
    if (!mode) return -WMX_ERR_ACCESS;
    std::lock_guard<std::mutex> hold(g_lock);
    return OpenLocked(BytesOf(path), *mode);
}

// Key lengths from 1 to 65535 are accepted. The free-slot check comes before writing, so no file
// is created when no handle could be given for it. The new empty file is then opened exclusive,
// which also consults the test switch.
long WINAPI wmx_Create(BSTR* path, long* keyLength) {
    const std::string name = BytesOf(path);
    if (!keyLength || *keyLength <= 0 || static_cast<size_t>(*keyLength) > wmxfile::kMaxRecordLength)
        return -WMX_ERR_RECORD_LENGTH;
    std::lock_guard<std::mutex> hold(g_lock);
    if (name.empty() || name.find('\0') != std::string::npos) return -WMX_ERR_IO;
    // Any existing file or directory by that name counts as already existing.
    if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) return -WMX_ERR_EXISTS;
    if (FreeSlot() < 0) return -WMX_ERR_TOO_MANY;
    wmxfile::StoreImage empty;
    empty.keyLength = static_cast<uint32_t>(*keyLength);
    if (!WriteThroughTemporary(name, wmxfile::SerializeStoreImage(empty))) return -WMX_ERR_IO;
    return OpenLocked(name, WMX_MODE_EXCLUSIVE);
}

// Only exclusive handles may insert. A successful insert marks the store for writing on close and
// drops the cursor, so GetNext returns null until the next GetFirst or GetEqualOrGreater.
long WINAPI wmx_Insert(long* handle, BSTR* record) {
    std::lock_guard<std::mutex> hold(g_lock);
    OpenStore* open = Find(handle);
    if (!open) return -WMX_ERR_NOT_OPEN;
    if (open->mode != WMX_MODE_EXCLUSIVE) return -WMX_ERR_ACCESS;
    long result = open->image.Insert(BytesOf(record));
    if (result == 0) {
        open->changed = true;
        open->positioned = false;
    }
    return result;
}

// Only key number 1 exists. An empty store returns null and leaves the cursor as it was.
BSTR WINAPI wmx_GetFirst(long* handle, long* keyNumber) {
    std::lock_guard<std::mutex> hold(g_lock);
    OpenStore* open = Find(handle);
    if (!open || !keyNumber || *keyNumber != 1 || open->image.records.empty()) return nullptr;
    open->positioned = true;
    open->next = 1;
    return ByteBstr(open->image.records[0]);
}

BSTR WINAPI wmx_GetNext(long* handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    OpenStore* open = Find(handle);
    if (!open || !open->positioned || open->next >= open->image.records.size()) return nullptr;
    return ByteBstr(open->image.records[open->next++]);
}

// The key is padded with spaces or cut to the key length. With a key length of 6, "AB" becomes
// "AB" plus four spaces. When no key is greater or equal, the result is null and the cursor is
// unchanged.
BSTR WINAPI wmx_GetEqualOrGreater(long* handle, long* keyNumber, BSTR* paddedKey) {
    std::lock_guard<std::mutex> hold(g_lock);
    OpenStore* open = Find(handle);
    if (!open || !keyNumber || *keyNumber != 1) return nullptr;
    std::string key = BytesOf(paddedKey);
    key.resize(open->image.keyLength, ' ');
    size_t at = open->image.LowerBound(key);
    if (at >= open->image.records.size()) return nullptr;
    open->positioned = true;
    open->next = at + 1;
    return ByteBstr(open->image.records[at]);
}

// Strips the flag bits the same way Find does, so the slot closed is the one Find checked.
long WINAPI wmx_Close(long* handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!Find(handle)) return -WMX_ERR_NOT_OPEN;
    return CloseSlot(*handle & ~static_cast<long>(WMX_HANDLE_FLAG));
}

// Every other entry named by WMX_OTHER_ENTRIES becomes an argument-less export that returns
// -WMX_ERR_NOT_OPEN.
#define WMX_DEFINE_OTHER(name) \
    long WINAPI name(void) { return -WMX_ERR_NOT_OPEN; }
WMX_OTHER_ENTRIES(WMX_DEFINE_OTHER)
#undef WMX_DEFINE_OTHER

}  // extern "C"
