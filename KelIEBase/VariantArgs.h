// Reading VARIANT arguments as callers and browsers pass them: a by-reference VARIANT is followed
// to the value it refers to before its type is judged.
#pragma once

#include <windows.h>
#include <oleauto.h>

// The VARIANT itself, or the one a VT_BYREF|VT_VARIANT refers to (null stays null).
const VARIANT* DerefVariant(const VARIANT* v) noexcept;

// The value of the (dereferenced) VARIANT when it has that type, else null or 0. Also reads the
// by-reference forms VT_BYREF|VT_BSTR, |VT_DISPATCH, |VT_UNKNOWN, |VT_I4 and |VT_UI4.
BSTR VariantBstr(const VARIANT* v) noexcept;
IDispatch* VariantDispatch(const VARIANT* v) noexcept;
long VariantLong(const VARIANT* v) noexcept;

// An object argument: VT_DISPATCH or VT_UNKNOWN (by value or by reference); null for any other
// type and for a null object.
IUnknown* VariantObject(const VARIANT* v) noexcept;

// A FrameID that selects a frame: a non-empty BSTR (a name) or VT_I4 / VT_UI4 (an index). The
// selector is copied into *pIndexOrName as VT_BSTR or VT_I4 for the frames collection.
bool IsFrameSelector(const VARIANT* v) noexcept;
