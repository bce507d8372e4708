// The text of a monitor command line: how it is normalised and split into tokens.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A copy of the text lower-cased in the system code page, white space (space, tab, CR, LF,
// vertical tab, form feed) trimmed from both ends. A null text is the empty line.
std::string NormalizeMonitorCommand(const char* pszText);

// Splits a normalised line into tokens. White space inside a quoted section does not split a
// token and the section's quotes disappear; two or three quotes in a row between other
// characters give one literal quote. Double-byte characters of the code page are stepped over
// whole (codePage 0: the system code page). A line without tokens gives no tokens.
std::vector<std::string> TokenizeMonitorCommand(const std::string& line, UINT codePage = 0);

// Whether the line holds a token that ends the monitor ("shutdown" or "uninstall").
bool MonitorCommandEndsMonitor(const std::string& line);
