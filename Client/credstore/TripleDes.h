// DES (FIPS 46-3) and two-key triple DES in ECB mode: E(K1), D(K2), E(K1) per 8-byte block.
// Blocks and keys are in the standard byte order: the first byte carries the most significant bits.
#pragma once

#include <windows.h>

// The 16 round keys of one DES key, each as eight 6-bit groups (one per S-box, S1 first).
struct DesKeySchedule {
    BYTE roundKeys[16][8];
};

// Builds the K1 schedule from key bytes 0 to 7 and the K2 schedule from bytes 8 to 15 (later bytes
// are not read), with the lowest bit of every byte cleared. Both schedules are written in any case.
// Returns 0, or 1 when K1 or K2 is one of the weak or semi-weak DES keys (K1 is checked first).
int TripleDesSetKey(const BYTE* key, DesKeySchedule& k1, DesKeySchedule& k2);

// One block: in and out may be the same 8 bytes.
void TripleDesEncryptBlock(const BYTE* in, BYTE* out, const DesKeySchedule& k1, const DesKeySchedule& k2);
void TripleDesDecryptBlock(const BYTE* in, BYTE* out, const DesKeySchedule& k1, const DesKeySchedule& k2);
