// The processor line of the diagnostic report: the brand string the processor reports, or the
// name of its architecture when it reports none.
#pragma once

#include <windows.h>

#include <atlstr.h>

// CPUID's 48-byte brand string (extended leaves 0x80000002 to 0x80000004), up to its first zero
// byte and untrimmed; empty when the processor has no such leaves.
CStringA GetProcessorBrandString();
// The brand string's 48 bytes as text: up to the first zero byte, all 48 when there is none.
CStringA BrandStringText(const char (&bytes)[48]);
// The name of the architecture (and, for Intel, the processor type) in the system information.
const char* GetProcessorArchitectureName(const SYSTEM_INFO& info);
// The brand string, or the architecture name when the brand string is empty.
CStringA ProcessorText(const CStringA& brand, const SYSTEM_INFO& info);
