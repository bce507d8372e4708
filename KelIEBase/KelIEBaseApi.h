// Exports of KelIEBase.dll: dllexport when building the library (KELIEBASE_EXPORTS), plain
// declarations for code that links the library's objects itself.
#pragma once

#if defined(KELIEBASE_EXPORTS)
#define KELIEBASE_API __declspec(dllexport)
#else
#define KELIEBASE_API
#endif
