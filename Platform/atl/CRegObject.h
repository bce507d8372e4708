// ATL's registrar: applies registry scripts (the .rgs text of a REGISTRY resource).
//
// Script: root keys (HKCR, HKCU, HKLM, HKU or their long names), each with a body in braces.
// A body holds keys and, inside a key, named values:
//     [ForceRemove | NoRemove | Delete] name [= value] [{ body }]
//     val name = value
// Names are bare words, GUIDs in braces, or texts in single quotation marks ('' is one mark).
// Values: s 'text' (REG_SZ), d 'number' (REG_DWORD, decimal or 0x hex), b 'hex bytes'
// (REG_BINARY). %NAME% is replaced by the replacement NAME (case-insensitive) before parsing;
// %% is a single %. An unknown %NAME% or any syntax error fails the script with
// DISP_E_EXCEPTION before anything is written.
//
// Registering creates the keys and writes the values; ForceRemove first deletes the key with
// everything below it (so registration replaces it); Delete deletes the key and goes no further.
// Unregistering removes what registering wrote: a ForceRemove key with everything below it; a
// plain key's named values and subkeys as the script lists them, then the key itself when
// nothing else is left in it; a NoRemove key keeps itself and its default value and only has
// its listed values and subkeys removed; Delete keys are left alone. The first-level keys
// CLSID, AppID, Interface, TypeLib and Software of any root are never removed, whatever the
// script says.
#pragma once

#include <windows.h>
#include <string>
#include <utility>
#include <vector>

namespace ATL {

class CRegObject {
public:
    HRESULT AddReplacement(LPCOLESTR lpszKey, LPCOLESTR lpszItem);
    HRESULT ClearReplacements();

    HRESULT StringRegister(LPCOLESTR lpszScript) { return Apply(lpszScript, true); }
    HRESULT StringUnregister(LPCOLESTR lpszScript) { return Apply(lpszScript, false); }
    // The script in resource nID of type szType (8-bit text in the ANSI code page) of hInst.
    HRESULT ResourceRegister(HINSTANCE hInst, UINT nID, LPCOLESTR szType) { return ApplyResource(hInst, nID, szType, true); }
    HRESULT ResourceUnregister(HINSTANCE hInst, UINT nID, LPCOLESTR szType) { return ApplyResource(hInst, nID, szType, false); }

private:
    HRESULT Apply(LPCOLESTR lpszScript, bool bRegister);
    HRESULT ApplyResource(HINSTANCE hInst, UINT nID, LPCOLESTR szType, bool bRegister);

    std::vector<std::pair<std::wstring, std::wstring>> m_replacements;
};

// Per-user registration (for this module): HKEY_CLASSES_ROOT in scripts then means
// HKEY_CURRENT_USER\Software\Classes, and type libraries are registered for the current user.
HRESULT AtlSetPerUserRegistration(bool bEnable);
HRESULT AtlGetPerUserRegistration(bool* pbEnabled);

}  // namespace ATL
