// A short way through IDispatch for the methods that carry a whole page: the type library's
// Invoke copies a BSTR argument and result on the way, which for a page of megabytes costs more
// than the method itself (under Wine, tens of milliseconds per megabyte). Calls of any other form
// take the ordinary way.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace scengine {

// A method call (IID_NULL) by position without named arguments, with `count` arguments.
bool IsPlainCall(REFIID riid, WORD flags, const DISPPARAMS* params, UINT count) noexcept;

// The call's only argument when it is a BSTR (not by reference); null otherwise.
bool TextArgument(const DISPPARAMS* params, BSTR* text) noexcept;

// Ends such a call as the ordinary way does: on success the value (VT_I4 or VT_BSTR, owned) is
// moved to *result, or freed without one; a failure is reported as DISP_E_EXCEPTION with the
// method's HRESULT in the exception information.
HRESULT EndCall(HRESULT hr, VARIANT* value, VARIANT* result, EXCEPINFO* excepinfo) noexcept;

}  // namespace scengine
