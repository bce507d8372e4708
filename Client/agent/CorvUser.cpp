// CorvUser.exe: the agent server's entry point.
#include "CCorvUserModule.h"

CCorvUserModule _AtlModule;

extern "C" int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int nShowCmd) {
    return _AtlModule.WinMain(nShowCmd);
}
