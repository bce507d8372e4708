/*
 * Supplies CorvUser's registry replacements and its shutdown rule: the AppID script gets the two
 * permissions as hexadecimal security descriptors, and the Unlock that reaches zero revokes the
 * class objects.
 */
#include "CCorvUserModule.h"

#include <sddl.h>

#include <string>

const wchar_t CCorvUserModule::kLaunchPermission[] = L"O:BAG:BAD:(A;;0xB;;;IU)(A;;0xB;;;SY)S:(ML;;NX;;;LW)";
const wchar_t CCorvUserModule::kAccessPermission[] = L"O:BAG:BAD:(A;;0x3;;;PS)(A;;0x3;;;SY)S:(ML;;NX;;;LW)";

namespace {

// The self-relative security descriptor of an SDDL text as hexadecimal digits (a registry
// script's binary value).
HRESULT SecurityDescriptorHex(const wchar_t* sddl, std::wstring* hex) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, &size))
        return HRESULT_FROM_WIN32(GetLastError());
    // Each byte becomes two upper-case digits, high nibble first, so 0x3C gives "3C" and a
    // descriptor of N bytes gives 2N characters.
    static const wchar_t digits[] = L"0123456789ABCDEF";
    const BYTE* bytes = static_cast<const BYTE*>(descriptor);
    hex->clear();
    for (ULONG i = 0; i < size; ++i) {
        *hex += digits[bytes[i] >> 4];
        *hex += digits[bytes[i] & 0xF];
    }
    // The converter allocates the descriptor with LocalAlloc, so it is freed here once its bytes
    // are copied.
    LocalFree(descriptor);
    return S_OK;
}

}  // namespace

HRESULT WINAPI CCorvUserModule::UpdateRegistryAppId(BOOL bRegister) {
    std::wstring launch, access;
    HRESULT hr = SecurityDescriptorHex(kLaunchPermission, &launch);
    // Both descriptors must convert before the script runs; either failure returns before anything
    // is registered or removed.
    if (SUCCEEDED(hr)) hr = SecurityDescriptorHex(kAccessPermission, &access);
    if (FAILED(hr)) return hr;
    // The entries point into launch and access, which stay alive until UpdateRegistryFromResource
    // returns.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()},
                                        {L"LAUNCHPERMISSION", launch.c_str()},
                                        {L"ACCESSPERMISSION", access.c_str()},
                                        {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_CORVUSER_APPID, bRegister, entries);
}

HRESULT CCorvUserModule::AddCommonRGSReplacements(ATL::CRegObject* pRegistrar) {
    HRESULT hr = CAtlExeModuleT<CCorvUserModule>::AddCommonRGSReplacements(pRegistrar);
    if (FAILED(hr)) return hr;
    return pRegistrar->AddReplacement(L"LIBID", CORVCLI_GUID_TEXT(CORVUSER_LIBID));
}

LONG CCorvUserModule::Unlock() noexcept {
    const LONG count = CAtlExeModuleT<CCorvUserModule>::Unlock();
    // Only the drop to zero revokes; a count above zero leaves the class objects registered.
    if (count == 0) RevokeClassObjects();
    return count;
}
