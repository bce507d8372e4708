// Linkage of CorvCli's exported functions, classes and data.
//
// CorvCli.dll is built with CORVCLI_EXPORTS; programs that carry their own build of the shared
// code (the corvcommon static library) see CORVCLI_STATIC; everything else imports from the DLL.
#pragma once

#if defined(CORVCLI_EXPORTS)
#define CORVCLI_API __declspec(dllexport)
#elif defined(CORVCLI_STATIC)
#define CORVCLI_API
#else
#define CORVCLI_API __declspec(dllimport)
#endif
