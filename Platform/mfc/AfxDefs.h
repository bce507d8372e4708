// The framework's calling convention, module state and debugger trace.
#pragma once

#include <windows.h>

#ifdef UNICODE
#error "This framework serves 8-bit (ANSI) programs only"
#endif

#define AFXAPI __stdcall

// Programs built on this framework hold one module state; entering it does nothing.
struct AFX_MODULE_STATE {
    int m_reserved;
};
AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState();
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
#define AFX_MANAGE_STATE(p) ((void)(p))

// A line for the debugger (OutputDebugString), printf style.
void __attribute__((format(ms_printf, 1, 2))) AFX_CDECL_TRACE(LPCSTR lpszFormat, ...);
#define TRACE(...) AFX_CDECL_TRACE(__VA_ARGS__)
#define TRACE0(sz) AFX_CDECL_TRACE("%s", sz)
#define TRACE1(sz, p1) AFX_CDECL_TRACE(sz, p1)
#define TRACE2(sz, p1, p2) AFX_CDECL_TRACE(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) AFX_CDECL_TRACE(sz, p1, p2, p3)

#ifndef ASSERT
#define ASSERT(f) ((void)0)
#endif
#ifndef VERIFY
#define VERIFY(f) ((void)(f))
#endif
