/*
 * Builds the error box's caption from a string resource chosen by product code, then shows the
 * message with MessageBoxA.
 */
#include "ShowErrorMessage.h"

#include <atlbase.h>

#include "CorvCliResource.h"
#include "RzUtils.h"

namespace {

// A string of this module's string table (the names are short).
CStringA LoadText(UINT id) {
    // Texts longer than 255 characters are cut short; a missing id gives n of 0 and so an empty
    // string.
    char text[256] = {};
    int n = LoadStringA(ATL::_AtlBaseModule.GetResourceInstance(), id, text, sizeof text);
    return CStringA(text, n > 0 ? n : 0);
}

}  // namespace

int ShowErrorMessage(const char* pszMessage, HWND hwndOwner) {
    CStringA caption = LoadText(RzUtilsGetDOVProductCode() == 'S' ? IDS_SSO_PRODUCT_NAME : IDS_PRODUCT_NAME);
    caption += " Error";
    return MessageBoxA(hwndOwner, pszMessage ? pszMessage : "", caption, MB_OK | MB_ICONERROR);
}
