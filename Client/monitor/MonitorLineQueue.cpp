/*
 * Keeps waiting command lines first in, first out, refusing an exact copy of a line still waiting.
 */
#include "MonitorLineQueue.h"

#include <algorithm>

bool MonitorLineQueue::Push(const std::string& line) {
    // Exact, linear comparison against every waiting line.
    if (std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end()) return false;
    m_lines.push_back(line);
    return true;
}

bool MonitorLineQueue::Pop(std::string* line) {
    // Leaves *line untouched when nothing waits.
    if (m_lines.empty()) return false;
    *line = std::move(m_lines.front());
    m_lines.pop_front();
    return true;
}
