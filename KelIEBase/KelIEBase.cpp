// KelIEBase.dll: the browser automation library, an in-process COM server carrying the proxies
// and stubs of its own interfaces.
#include "KelIEBaseModule.h"
#include "MergedProxyStub.h"

CORV_MERGED_PROXY_STUB_ENTRY_POINTS(CKelIEBaseModule, _AtlModule)
