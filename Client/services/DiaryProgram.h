// Finds the diary import program of the agency-management product and stores it as
// "DiaryProgram", once per process (the export monitor asks at start).
#pragma once

#include <windows.h>

#include <string>

#include <atlstr.h>

namespace diary {

// The first call of the process looks for the program when the diary is on; later calls do
// nothing. Always S_OK: what it finds goes to the log and the configuration.
HRESULT ValidateDiaryProgram();

// The work of one call, without the once-per-process rule.
void FindAndStoreDiaryProgram();

// The import program named by a Tolva "WinSys" text: the value of its first "server=" line +
// "Tolva\TolvaAct.exe"; false when the text holds no such line.
bool TolvaProgramFromWinSys(const std::string& text, CStringA* program);

}  // namespace diary
