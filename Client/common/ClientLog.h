// The client log of one process: one file, shared by appending with every other process that
// logs to it. Every line carries the process and thread id and the local time; the configured
// level word decides which lines are written. Error lines (severity 0) are always written.
#pragma once

#include <windows.h>
#include <stdarg.h>

#include <atomic>
#include <mutex>

#include <atlstr.h>

#include "RzUtils.h"

class CClientLog {
public:
    // Messages longer than this many characters are cut.
    static const int kMaxMessage = 65535;
    // Used until a start with a non-zero option: severity 0, every category.
    static const CorvLogLevel kDefaultOption = 0x3FFF;

    CClientLog();
    ~CClientLog();
    CClientLog(const CClientLog&) = delete;
    CClientLog& operator=(const CClientLog&) = delete;

    // The one log of this process.
    static CClientLog& Instance();

    // Chooses the path (pszPath, else "LogFile", else the client log in the application-data
    // folder) and the option; opens the file unless the option is 0.
    void Start(const char* pszPath);

    // Writes one line when the filter lets it through. A performance line is never flushed.
    void WriteV(CorvLogLevel level, const char* pszFormat, va_list args, bool bPerformance = false);

    // Whether a line of this level passes the configured option word.
    static bool Passes(CorvLogLevel level, CorvLogLevel option);

    // "%05u %05u %04u/%02u/%02u %02u:%02u:%02u.%03u  ": process, thread, local time.
    static CStringA FormatPrefix(DWORD pid, DWORD tid, const SYSTEMTIME& time);

    // The line written at each opening: time, program file, process and thread, CR LF.
    static CStringA FormatHeader(const SYSTEMTIME& time, const char* pszProgram, DWORD pid, DWORD tid);

private:
    void StartLocked(const char* pszPath);
    void OpenLocked();
    void CloseLocked();
    void WriteLocked(const char* pData, DWORD cb, bool bFlush);

    std::mutex m_lock;
    CStringA m_path;
    HANDLE m_file;
    HANDLE m_writeMutex;  // serialises the writers of every process that logs to the same file
    std::atomic<bool> m_started;
    std::atomic<bool> m_disabled;
    std::atomic<CorvLogLevel> m_option;
    bool m_seekToEnd;  // Windows 9x has no append-only access: each write seeks to the end
    DWORD m_pid;
};
