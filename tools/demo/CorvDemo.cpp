// Shows what the client can already do, step by step, on the console.
#include <stdio.h>

#include "Base64.h"
#include "Base64Coder.h"

int main() {
    printf("Corvanelink client demo\n");

    const char sample[] = "Carrier login: agent@example";
    CBase64Coder coder;
    coder.Encode(sample);
    printf("[base64] \"%s\" -> %s\n", sample, coder.GetEncoded());

    CBase64 strict(false, true);
    BYTE out[64];
    DWORD len = sizeof out;
    HRESULT hr = strict.Decode(coder.GetEncoded(), &len, out);
    printf("[base64] decoded back (hr=0x%08lx): \"%.*s\"\n", static_cast<unsigned long>(hr),
           static_cast<int>(len), reinterpret_cast<char*>(out));
    return SUCCEEDED(hr) ? 0 : 1;
}
