// The AL3 diary file that closing a request's diary writes, and the start of the
// agency-management product's diary import:
//   'A', 'B'  "diary.al3" in the export directory, replaced each time; the import program
//             ("DiaryProgram") is started ('A' with its fixed options, 'B' with the file's path);
//   'H'       a new "CVD....al3" in "C:\VORAX\UPLOAD", written under its ".tmp" name and renamed;
//             no program is started.
#pragma once

#include <windows.h>

#include <string>

#include <atlstr.h>

namespace diary {

// The folder of product 'H''s diary files.
extern const char kUploadFolder[];

// Whether the product keeps a diary at all.
bool ProductHasDiary(char product);

// Writes the content (bytes, nothing added) as the product's diary file: S_OK, or the
// HRESULT of the step that failed (temporary name, create, write, flush, rename). A failed write
// leaves no file that this call created; *path is the file written.
HRESULT WriteDiaryFile(char product, const CStringA& exportDir, const std::string& content, CStringA* path);

// The import program's command line for the written file (empty for a product without one).
CStringA DiaryImportCommandLine(char product, const CStringA& program, const CStringA& diaryPath);

// Starts the product's diary import on the written file, inheriting no handle and not waiting for
// it. A program that cannot be started is logged and shown to the user; true when it started.
bool StartDiaryImport(char product, const CStringA& diaryPath);

}  // namespace diary
