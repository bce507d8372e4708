// The journal: one line per navigation, state change, event, Quit or close, each beginning with
// the process id, so that a test (or the fixture's cleanup) can follow and end the stand-ins:
//   "<pid> <what> <details>"
// e.g. "1234 start single", "1234 navigate POST http://localhost:5000/p", "1234 state 3",
// "1234 event 259 http://localhost:5000/p", "1234 quit", "1234 close".
#pragma once

#include <string>

void OpenJournal(const std::wstring& path);
void Journal(const char* what, const std::wstring& details = std::wstring());
