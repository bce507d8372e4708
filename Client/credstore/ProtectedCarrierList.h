// The carrier list in the session mapping, protected with the system's same-logon memory
// protection: the text's bytes, zero-padded to the next multiple of 16, protected in the
// carrier-list area; the list length field holds the text's length. A reader unprotects a copy.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "SessionSharedMemory.h"

// Stores the list (cut to kMaxCredentialListLength bytes). False, with the mapping untouched,
// when the protection fails; the clear copies are wiped either way.
bool StoreCarrierList(SessionSharedMemory* view, const CStringA& list);

// The stored list; false, with *list empty, when there is none or it cannot be unprotected.
// The caller wipes the text after use.
bool ReadCarrierList(const SessionSharedMemory* view, CStringA* list);

// Zeroes the list area and its length.
void ClearCarrierList(SessionSharedMemory* view);
