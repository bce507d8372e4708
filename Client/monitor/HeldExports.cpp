/*
 * Keeps the list of held exports, one entry per file name, and runs the retry rounds over that
 * list for the monitor's held-export timer.
 */
#include "HeldExports.h"

#include <algorithm>

#include "RzUtils.h"

namespace {

const CorvLogLevel kErrorLogLevel = 8;

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool NamedExportExists(const std::string& file) {
    // An empty name is never found. Otherwise three names are tried, the bare name first.
    return !file.empty() && (IsFile(file) || IsFile(file + ".al3") || IsFile(file + ".xml"));
}

void HeldExports::Add(const std::string& file, const std::string& urlParameters, DWORD now) {
    // Names are compared as exact strings, so two spellings of one file that differ only in case
    // become separate entries.
    auto known = std::find_if(m_exports.begin(), m_exports.end(),
                              [&](const Export& e) { return e.file == file; });
    if (known != m_exports.end()) {
        known->urlParameters = urlParameters;
        return;
    }
    m_exports.push_back(Export{file, urlParameters, now});
}

void HeldExports::Retry(DWORD now, const std::function<Outcome(const Export&)>& tryQueue) {
    std::vector<Export> round;
    // The swap empties m_exports, so any exports that tryQueue causes to be added during the round
    // collect there, apart from this round's entries.
    round.swap(m_exports);
    std::vector<Export> kept;
    for (const Export& held : round) {
        if (tryQueue(held) != Outcome::StillHeld) continue;
        // The unsigned difference stays correct across a GetTickCount wrap. 600,000 ms is ten
        // minutes.
        if (now - held.heldSince >= kGiveUpMs) {
            RzUtilsLog(kErrorLogLevel, "RzLaunch export file '%s' still held after %lu s; left in place",
                       held.file.c_str(), static_cast<unsigned long>((now - held.heldSince) / 1000));
            continue;
        }
        kept.push_back(held);
    }
    // An export that a line added during the round keeps its newer parameters.
    for (const Export& held : kept) {
        auto added = std::find_if(m_exports.begin(), m_exports.end(),
                                  [&](const Export& e) { return e.file == held.file; });
        if (added != m_exports.end())
            added->heldSince = held.heldSince;
        else
            m_exports.push_back(held);
    }
}
