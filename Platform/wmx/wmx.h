// WMX.DLL, the record manager of the credential store's older file format: the entries that the
// store calls to find and read an older store (and two that write one, for test fixtures).
//
// Every entry is __stdcall and exported under its plain name; arguments go by address. A BSTR that
// an entry returns is an 8-bit one (SysAllocStringByteLen: its bytes are the record's bytes) and
// belongs to the caller. Results below 0 are negated result codes (WMX_ERR_*).
//
// The file: a 32-byte header, then the records in key byte order. Header: "WMXSTOR1", the key
// length, the record count, the CRC-32 of the records, the CRC-32 of the header's first 20 bytes
// (all little-endian 32-bit words), and 8 zero bytes. Each record is a 16-bit length and its
// bytes; its key is its first key-length bytes, unique in the file. A file is read whole when it is
// opened and written whole, through a temporary file, when a handle that changed it is closed.
//
// For tests, the environment variable CORV_WMX_OPEN_ERROR=n:code makes the n-th wmx_Open of the
// process (counted from when the variable is set) return -code; the variable is then removed.
#pragma once

#include <windows.h>
#include <oleauto.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes (an entry returns them negated).
#define WMX_ERR_FOREIGN 1         // not a file of this format (an ESE file, an empty file)
#define WMX_ERR_IO 2              // missing, or cannot be read
#define WMX_ERR_NOT_OPEN 3        // no such handle; also every entry that is not implemented
#define WMX_ERR_DUPLICATE_KEY 5
#define WMX_ERR_CORRUPT 7         // this format, but damaged or truncated
#define WMX_ERR_RECORD_LENGTH 20  // shorter than the key or longer than 65,535 bytes
#define WMX_ERR_ACCESS 30         // a mode other than 0 or 1; a write through a read handle
#define WMX_ERR_EXISTS 31
#define WMX_ERR_TOO_MANY 33       // all 63 handles are in use
#define WMX_ERR_DENIED 46         // another handle or process holds the file

// wmx_Open modes.
#define WMX_MODE_EXCLUSIVE 0  // read and write, nobody else may open the file
#define WMX_MODE_SHARED_READ 1

// Bit of a handle that the entries ignore.
#define WMX_HANDLE_FLAG 0x1000

// wmx_udt operations: the block's first word; the result goes into its last word.
#define WMX_UDT_VERSION 26    // block[6] = WMX_LIBRARY_VERSION
#define WMX_UDT_CLOSE_ALL 28  // closes every handle of the process
#define WMX_LIBRARY_VERSION 107

long WINAPI wmx_udt(long* block);
// path: a byte BSTR holding the path's 8-bit characters. A handle from 1 to 63, or a negated code.
long WINAPI wmx_Open(BSTR* path, long* mode);
// The first record in key order (key number 1 only), or null (no record, a closed handle).
BSTR WINAPI wmx_GetFirst(long* handle, long* keyNumber);
// The record after the one last returned, or null at the end.
BSTR WINAPI wmx_GetNext(long* handle);
// The first record whose key is equal to or greater than the key (compared byte by byte at the key
// length, a shorter key padded with spaces), or null.
BSTR WINAPI wmx_GetEqualOrGreater(long* handle, long* keyNumber, BSTR* paddedKey);
long WINAPI wmx_Close(long* handle);
// Creates an empty file with the key length and opens it exclusively: a handle or a negated code.
long WINAPI wmx_Create(BSTR* path, long* keyLength);
// Adds a record (a byte BSTR) through an exclusive handle: 0, or a negated code.
long WINAPI wmx_Insert(long* handle, BSTR* record);

// The library's other entries take no arguments and return -WMX_ERR_NOT_OPEN.
#define WMX_OTHER_ENTRIES(X)                                                                          \
    X(wmx) X(wmx_Accelerate) X(wmx_CloseAll) X(wmx_Count) X(wmx_CurrKeyPos) X(wmx_Delete)             \
    X(wmx_FileIsOpen) X(wmx_FileSize) X(wmx_Flush) X(wmx_GetByKeyPos) X(wmx_GetDirect) X(wmx_GetEqual) \
    X(wmx_GetEqualOrLess) X(wmx_GetFileDef) X(wmx_GetFileVer) X(wmx_GetGreater) X(wmx_GetLast)         \
    X(wmx_GetLess) X(wmx_GetPosition) X(wmx_GetPrev) X(wmx_Integrity) X(wmx_Rebuild) X(wmx_Recover)   \
    X(wmx_Result) X(wmx_SetKeyPath) X(wmx_StepFirst) X(wmx_StepLast) X(wmx_StepNext) X(wmx_StepPrev)  \
    X(wmx_TimeOut) X(wmx_Update) X(wmx_Version)
#define WMX_DECLARE_OTHER(name) long WINAPI name(void);
WMX_OTHER_ENTRIES(WMX_DECLARE_OTHER)
#undef WMX_DECLARE_OTHER

// The entries as the store looks them up.
typedef long(WINAPI* PFN_wmx_udt)(long* block);
typedef long(WINAPI* PFN_wmx_Open)(BSTR* path, long* mode);
typedef BSTR(WINAPI* PFN_wmx_GetFirst)(long* handle, long* keyNumber);
typedef BSTR(WINAPI* PFN_wmx_GetNext)(long* handle);
typedef BSTR(WINAPI* PFN_wmx_GetEqualOrGreater)(long* handle, long* keyNumber, BSTR* paddedKey);
typedef long(WINAPI* PFN_wmx_Close)(long* handle);
typedef long(WINAPI* PFN_wmx_Create)(BSTR* path, long* keyLength);
typedef long(WINAPI* PFN_wmx_Insert)(long* handle, BSTR* record);

#ifdef __cplusplus
}
#endif
