// Helpers of the configuration accessors.
#pragma once

#include "RzUtils.h"

// Reads a REG_DWORD by the hive rule, starting from dwInitial: a hive whose key or value cannot
// be read leaves the value as it was.
unsigned long ReadCorvRegDWORD(const char* pszName, CORVREGOPTION option, unsigned long dwInitial);

// Writes a string value into the configuration key of hRoot, creating the key; reports nothing.
void WriteCorvRegString(HKEY hRoot, const char* pszName, const char* pszValue, unsigned long dwType);
