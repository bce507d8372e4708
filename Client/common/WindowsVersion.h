// The Windows version record, read once when the module loads, and the facts derived from it.
#pragma once

#include <windows.h>

#include <atlstr.h>

// The record: the basic version information, and on platforms other than Windows 9x the
// extended form with the service-pack numbers, suite mask and product type.
const OSVERSIONINFOEXA& RzUtilsGetVersionRecord();

// True from Windows Vista on (major version above 5).
bool RzUtilsIsVistaOrLater();

// "Windows " and the system's name, or a text beginning "Unrecognized"; the version numbers as
// "major.minor.build" when pstrVersion is given.
void RzUtilsGetOSName(CStringA* pstrName, CStringA* pstrVersion = nullptr);
void RzUtilsGetOSNameOf(const OSVERSIONINFOEXA& record, CStringA* pstrName, CStringA* pstrVersion);

// 'B' for a multi-user terminal server, else 'A' (workstation).
char RzUtilsGetClientTypeOf(const OSVERSIONINFOEXA& record);
