// Command lines that arrived while another line was running, in order of arrival. A line equal
// to one already waiting is not queued twice.
#pragma once

#include <deque>
#include <string>

class MonitorLineQueue {
public:
    // False when the same line was already waiting.
    bool Push(const std::string& line);
    bool Pop(std::string* line);
    bool Empty() const { return m_lines.empty(); }

private:
    std::deque<std::string> m_lines;
};
