// ATL's ISupportErrorInfo for one interface: S_OK for it, S_FALSE for every other.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace ATL {

template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return InlineIsEqualGUID(riid, *piid) ? S_OK : S_FALSE;
    }
};

}  // namespace ATL
