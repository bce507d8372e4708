// Exports named on a command line that the request object could not take yet, because their
// writer still held them open (or had not written them yet). The request object leaves such an
// export where it is; a named export is handed over only once, so the monitor retries it on a
// timer of its own until it is queued or gone, and gives up on one that stays held for long.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Whether a named export is still waiting in its place: the file, or the file with ".al3" or
// ".xml" added, as the request object looks for it.
bool NamedExportExists(const std::string& file);

class HeldExports {
public:
    struct Export {
        std::string file;
        std::string urlParameters;
        DWORD heldSince = 0;  // GetTickCount() when it was first found held
    };
    enum class Outcome { Queued, StillHeld, Gone };

    static const DWORD kRetryPeriodMs = 500;
    // A writer that keeps an export this long has it for good: the export is left where it is.
    static const DWORD kGiveUpMs = 10 * 60 * 1000;

    // Remembers an export; one that is already remembered takes the later URL parameters and
    // keeps its time.
    void Add(const std::string& file, const std::string& urlParameters, DWORD now);
    bool Empty() const { return m_exports.empty(); }
    const std::vector<Export>& Exports() const { return m_exports; }

    // One round over the remembered exports: each goes to tryQueue, and is forgotten when it was
    // queued or is gone, or (logged) when it has been held for kGiveUpMs. Exports added while the
    // round runs are kept.
    void Retry(DWORD now, const std::function<Outcome(const Export&)>& tryQueue);

private:
    std::vector<Export> m_exports;
};
