/*
 * Produces the processor line of the report. It tries the CPUID brand string first and falls back
 * to an architecture name taken from SYSTEM_INFO when the brand string is empty.
 */
#include "ProcessorText.h"

#include <cpuid.h>
#include <string.h>

CStringA GetProcessorBrandString() {
    unsigned int regs[4] = {};
    __cpuid(0x80000000u, regs[0], regs[1], regs[2], regs[3]);
    const unsigned int highest = regs[0];
    // Leaf 0x80000000 returns the highest extended leaf in EAX. Below 0x80000004 the three brand
    // leaves are absent.
    if (highest < 0x80000004u) return CStringA();
    char bytes[48] = {};
    for (unsigned int part = 0; part < 3; ++part) {
        __cpuid(0x80000002u + part, regs[0], regs[1], regs[2], regs[3]);
        // Each leaf yields 16 bytes in EAX, EBX, ECX, EDX order, filling the buffer at offsets 0,
        // 16 and 32.
        memcpy(bytes + 16 * part, regs, sizeof regs);
    }
    return BrandStringText(bytes);
}

CStringA BrandStringText(const char (&bytes)[48]) {
    // Bounded at 48, so a brand with no zero byte keeps all 48 characters.
    return CStringA(bytes, static_cast<int>(strnlen(bytes, sizeof bytes)));
}

const char* GetProcessorArchitectureName(const SYSTEM_INFO& info) {
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
        switch (info.dwProcessorType) {
        case PROCESSOR_INTEL_386: return "80386";
        case PROCESSOR_INTEL_486: return "80486";
        case PROCESSOR_INTEL_PENTIUM: return "Pentium";
        }
        // Any other Intel processor type gives "Unknown".
        return "Unknown";
    case PROCESSOR_ARCHITECTURE_MIPS: return "MIPS Processor Architecture";
    case PROCESSOR_ARCHITECTURE_ALPHA: return "DEC ALPHA Processor Architecture";
    case PROCESSOR_ARCHITECTURE_PPC: return "PPC Processor Architecture";
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD x64 Architecture";
    }
    return "Unknown Processor Architecture";
}

CStringA ProcessorText(const CStringA& brand, const SYSTEM_INFO& info) {
    return brand.IsEmpty() ? CStringA(GetProcessorArchitectureName(info)) : brand;
}
