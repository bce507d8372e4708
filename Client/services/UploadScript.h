// Running a caller's upload script under the Windows Script Host, for the request object and the
// export directory. The file must be one of the export directory (a name without "\" after its
// first character is not checked); the script is written as "<prefix>XXXX.tmp.js" in the export
// directory and started by wscript.exe with the parameters, inheriting no handle. It is not
// waited for, and its file stays (the clean-up of old scripts removes it).
#pragma once

#include <windows.h>

#include "RzUtils.h"

struct UploadScriptCaller {
    const char* name;         // "CRequest::UploadFile"
    CorvLogLevel category;    // the log category of the caller's lines
    const char* tempPrefix;   // the prefix of the script's temporary name
};

// E_INVALIDARG for a parameter that the script host would take as its own option ("//..."),
// before anything is written; the path rule's failure; S_OK or S_FALSE (the rule's result)
// without starting anything when the file does not exist; HRESULT_FROM_WIN32 of a failed write
// or process start; else S_OK.
HRESULT RunUploadScript(const UploadScriptCaller& caller, BSTR file, BSTR script, BSTR parameters);
