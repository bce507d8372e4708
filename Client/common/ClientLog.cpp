/*
 * Writes the process's client log through one instance that chooses the path and option word on
 * first use, opens the file for appending and writes each passing line, prefix included, in a
 * single call. m_lock guards the handle and the path within the process, and a named mutex built
 * from the file's full path orders writers across processes. A thread-local flag drops lines
 * logged while the log itself is starting, and the free functions route every caller to the
 * instance.
 */
#include "ClientLog.h"

#include <stdio.h>

#include "CatchAtBoundary.h"
#include "PathUtils.h"
#include "WindowsVersion.h"

CStringA s_strLogFile;

namespace {

// The option word's top bits hold a severity and the rest a set of category bits.
const CorvLogLevel kSeverityMask = 0x30000000;
const CorvLogLevel kCategoryMask = 0x0FFFFFFF;
const CorvLogLevel kSeverity1 = 0x10000000;

// A writer stuck for longer than this does not hold the others' lines back for good.
const DWORD kWriteWaitMs = 5000;

// The name of the mutex that the writers of one log file share, from its full path.
CStringA WriteMutexName(const char* pszPath) {
    char full[MAX_PATH] = {};
    DWORD n = GetFullPathNameA(pszPath, MAX_PATH, full, nullptr);
    CStringA name = "CorvCliLog-";
    // A path that cannot be made full, or is too long, is used as given.
    name += n != 0 && n < MAX_PATH ? full : pszPath;
    name.MakeLower();
    // Lower case and the length limit let differently cased paths of one file share a mutex;
    // backslashes are replaced because kernel object names reserve them for namespace prefixes.
    name.Truncate(MAX_PATH - 1);
    ReplaceBackslashWithDash(name);
    return name;
}

// Set while this thread starts the log: the registry and path code it calls may log, and those
// lines are dropped rather than start the log again.
thread_local bool t_inLogStart = false;

class StartGuard {
public:
    // The destructor clears the flag on every way out of Start, exceptions included.
    StartGuard() { t_inLogStart = true; }
    ~StartGuard() { t_inLogStart = false; }
};

// Appends the message formatted by msvcrt (which knows %ws), cut to CClientLog::kMaxMessage
// characters, and CR LF.
void AppendMessageLine(CStringA* pstrLine, const char* pszFormat, va_list args) {
    va_list count;
    va_copy(count, args);
    // The size is counted on a copy because the list is used again for the actual write.
    int n = _vscprintf(pszFormat, count);
    va_end(count);
    if (n < 0) n = 0;
    // Longer messages are cut to kMaxMessage characters; a format error gives an empty message.
    if (n > CClientLog::kMaxMessage) n = CClientLog::kMaxMessage;
    int start = pstrLine->GetLength();
    char* p = pstrLine->GetBuffer(start + n + 2);
    // _vsnprintf writes at most n characters with no terminator; CR LF then goes at position n and
    // the length is set explicitly.
    if (n > 0) _vsnprintf(p + start, n, pszFormat, args);
    p[start + n] = '\r';
    p[start + n + 1] = '\n';
    pstrLine->ReleaseBufferSetLength(start + n + 2);
}

// Gives RzUtilsLogError and LogPerf a variadic route into WriteV, with the format checked as
// msvcrt's.
void __attribute__((format(ms_printf, 3, 4)))
WriteLine(CorvLogLevel level, bool bPerformance, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    CClientLog::Instance().WriteV(level, pszFormat, args, bPerformance);
    va_end(args);
}

}  // namespace

CClientLog::CClientLog()
    : m_file(nullptr),
      m_writeMutex(nullptr),
      m_started(false),
      m_disabled(false),
      m_option(kDefaultOption),
      m_seekToEnd(RzUtilsGetVersionRecord().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS),
      m_pid(GetCurrentProcessId()) {}

CClientLog::~CClientLog() { CloseLocked(); }

CClientLog& CClientLog::Instance() {
    // Built on first use; its destructor closes the file when the process ends.
    static CClientLog s_log;
    return s_log;
}

bool CClientLog::Passes(CorvLogLevel level, CorvLogLevel option) {
    CorvLogLevel severity = level & kSeverityMask;
    // Example with option 0x20000004: level 0x20000004 passes, 0x30000004 fails on severity,
    // 0x10000000 passes whatever its category, and 0x20000001 fails for lack of a shared category
    // bit.
    if (severity == 0) return true;
    if (severity > (option & kSeverityMask)) return false;
    if (severity == kSeverity1) return true;
    return (level & option & kCategoryMask) != 0;
}

CStringA CClientLog::FormatPrefix(DWORD pid, DWORD tid, const SYSTEMTIME& t) {
    CStringA prefix;
    prefix.Format("%05u %05u %04u/%02u/%02u %02u:%02u:%02u.%03u  ", static_cast<unsigned>(pid),
                  static_cast<unsigned>(tid), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                  t.wMilliseconds);
    return prefix;
}

CStringA CClientLog::FormatHeader(const SYSTEMTIME& t, const char* pszProgram, DWORD pid, DWORD tid) {
    CStringA header;
    header.Format("%04u/%02u/%02u %02u:%02u:%02u.%03u Log file opened by %s, PID=%05u, TID=%05u\r\n", t.wYear,
                  t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, pszProgram,
                  static_cast<unsigned>(pid), static_cast<unsigned>(tid));
    return header;
}

void CClientLog::Start(const char* pszPath) {
    CatchAtBoundary("CClientLog::Start", [&] {
        // A start from within a start on this thread is ignored, which ends the recursion through
        // the registry and path helpers that log.
        if (t_inLogStart) return;
        StartGuard guard;
        std::lock_guard<std::mutex> lock(m_lock);
        StartLocked(pszPath);
    });
}

void CClientLog::StartLocked(const char* pszPath) {
    // An explicit path always replaces the current one; a null path keeps an earlier one and only
    // otherwise reads the configured log file.
    if (pszPath)
        m_path = pszPath;
    else if (m_path.IsEmpty())
        RzUtilsGetLogFile(&m_path);
    if (m_path.IsEmpty()) {
        CStringA folder;
        RzUtilsGetCorvAppDataDir(&folder);
        if (!folder.IsEmpty()) m_path = folder + "CorvCli.log";
    }
    // Marked started even when no path or option turns up, so WriteV does not start again on every
    // line.
    m_started = true;
    CorvLogLevel option = RzUtilsGetLogOption();
    // An option of 0 leaves the file closed and m_option unchanged; the first line that passes the
    // kept option opens the file in WriteV.
    if (option == 0) return;
    m_option = option;
    OpenLocked();
}

void CClientLog::OpenLocked() {
    // Reopening closes any earlier handle and mutex first.
    CloseLocked();
    CStringA folder;
    // When no folder can be taken from the path, nothing is opened and the log is disabled.
    if (RzUtilsGetFolderOfPath(m_path, true, &folder)) {
        RzUtilsCreateDirectoryPath(folder);
        DWORD access = m_seekToEnd ? GENERIC_READ | GENERIC_WRITE : FILE_APPEND_DATA;
        HANDLE file = CreateFileA(m_path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // The file is opened or created with read and write sharing, so other processes can append
        // at the same time.
        if (file != INVALID_HANDLE_VALUE) m_file = file;
    }
    if (!m_file) {
        // m_disabled is never cleared, so WriteV drops every later line of this process.
        m_disabled = true;
        return;
    }
    // When the mutex cannot be created, m_writeMutex stays null and WriteLocked writes without
    // waiting.
    m_writeMutex = CreateMutexA(nullptr, FALSE, WriteMutexName(m_path));
    char program[MAX_PATH + 1] = {};
    // Without the program's name the header is skipped, but the file stays open.
    if (GetModuleFileNameA(nullptr, program, MAX_PATH) == 0) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    CStringA header = FormatHeader(now, program, m_pid, GetCurrentThreadId());
    WriteLocked(header, header.GetLength(), true);
}

void CClientLog::CloseLocked() {
    if (m_file) CloseHandle(m_file);
    m_file = nullptr;
    if (m_writeMutex) CloseHandle(m_writeMutex);
    m_writeMutex = nullptr;
}

void CClientLog::WriteLocked(const char* pData, DWORD cb, bool bFlush) {
    // Append access alone does not keep writers of several processes apart everywhere (Wine
    // finds the end and writes there in two steps), so they also take turns.
    DWORD wait = m_writeMutex ? WaitForSingleObject(m_writeMutex, kWriteWaitMs) : WAIT_FAILED;
    if (m_seekToEnd) SetFilePointer(m_file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(m_file, pData, cb, &written, nullptr);
    // The write goes ahead even after a timeout; the mutex is released only when it was owned, and
    // an abandoned mutex counts as owned.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(m_writeMutex);
    // Flushing comes after the release, so other processes' writers are not held during it.
    if (bFlush) FlushFileBuffers(m_file);
}

void CClientLog::WriteV(CorvLogLevel level, const char* pszFormat, va_list args, bool bPerformance) {
    CatchAtBoundary("CClientLog::WriteV", [&] {
        if (!pszFormat || t_inLogStart) return;
        // The first line of a process starts the log with the configured path.
        if (!m_started) Start(nullptr);
        if (m_disabled || !Passes(level, m_option)) return;

        SYSTEMTIME now;
        GetLocalTime(&now);
        // Prefix, message and CR LF go out in one write, so lines of concurrent writers never mix.
        CStringA line = FormatPrefix(m_pid, GetCurrentThreadId(), now);
        AppendMessageLine(&line, pszFormat, args);

        std::lock_guard<std::mutex> lock(m_lock);
        // The file can still be closed when the option was 0 at start; the first passing line
        // opens it here.
        if (!m_file) {
            OpenLocked();
            if (!m_file) return;
        }
        // Only severity-0 lines that are not performance lines are flushed at once.
        WriteLocked(line, line.GetLength(), (level & kSeverityMask) == 0 && !bPerformance);
    });
}

void RzUtilsStartLogging(const char* pszLogFile) { CClientLog::Instance().Start(pszLogFile); }

void RzUtilsLog(CorvLogLevel level, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    CClientLog::Instance().WriteV(level, pszFormat, args);
    va_end(args);
}

unsigned long RzUtilsLogError(unsigned long dwError, CorvLogLevel level, const char* pszFormat, ...) {
    // A null format logs nothing; in every case the error code is returned unchanged.
    if (!pszFormat) return dwError;
    va_list args;
    va_start(args, pszFormat);
    CatchAtBoundary("RzUtilsLogError", [&] {
        CStringA text;
        // The message is formatted in full first and then passed through "%s", so percent signs in
        // it are not read a second time.
        text.FormatV(pszFormat, args);
        CStringA error;
        RzUtilsFormatErrorMsg(dwError, &error);
        text += " failed;";
        text += error;
        WriteLine(level, false, "%s", text.GetString());
    });
    va_end(args);
    return dwError;
}

void RzUtilsFormatErrorMsg(unsigned long dwError, CStringA* pstrMessage) {
    CatchAtBoundary("RzUtilsFormatErrorMsg", [&] {
        if (!pstrMessage) return;
        // The number comes first; when the system has no text for the code, only the number
        // remains.
        pstrMessage->Format(" error = %d: ", static_cast<int>(dwError));
        char* text = nullptr;
        DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<char*>(&text), 0, nullptr);
        if (n && text) pstrMessage->Append(text, static_cast<int>(n));
        if (text) LocalFree(text);
    });
}

void LogPerf(const char* pszText) {
    // Performance lines carry level 0, so they pass any filter, but they are never flushed.
    if (pszText) WriteLine(0, true, "%s", pszText);
}

// Reads the option afresh instead of the started log's m_option.
bool IsLoggingEnabledA() { return RzUtilsGetLogOption() != 0; }
