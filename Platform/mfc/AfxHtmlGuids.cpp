// Interface ids the HTML view's control sites answer that the toolchain's uuid library lacks.
#include <windows.h>
#include <objbase.h>

extern "C" const IID IID_IDocHostShowUI = {0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
