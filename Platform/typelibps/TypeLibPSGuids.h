#pragma once
// The class of typelibps.dll (TypeLibPS.cpp).
#include <windows.h>

#define TYPELIBPS_CLSID_TEXT L"{85CD79F8-EC71-4CBF-BEBC-F65B4FB41E15}"
inline constexpr CLSID CLSID_TypeLibPS = {0x85cd79f8, 0xec71, 0x4cbf, {0xbe, 0xbc, 0xf6, 0x5b, 0x4f, 0xb4, 0x1e, 0x15}};
