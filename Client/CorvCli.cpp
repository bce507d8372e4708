// CorvCli.dll: the Corvanelink client library. An in-process COM server whose entry points are
// below, and the exported configuration, logging, path and browser functions of common/.
#include "CorvCliModule.h"
#include "MergedProxyStub.h"

CORV_MERGED_PROXY_STUB_ENTRY_POINTS(CCorvCliModule, _AtlModule)
