// The proxy lookup of the server-backed mode: once per session mapping, the process that created
// the mapping finds the proxy of the login server ("https://" + "CVLMServer") on a thread of its
// own and publishes it in the mapping's proxy fields. Proxy state: 0 not looked up, 2 lookup
// running, 1 done (changed by interlocked operations only). Requests wait while it is 2
// (WaitForProxyLookup, with a bound: a creator that was killed never says it is done).
#pragma once

#include <windows.h>

#include <atlstr.h>

// Starts the lookup thread for the named mapping and returns once the thread has opened it (not
// when the lookup ends). False, logged, when the thread cannot be started.
bool StartKWServerProxyThread(const CStringA& mappingName);

// The thread itself; its parameter is what StartKWServerProxyThread hands it.
DWORD WINAPI KWServerProxyThreadProc(LPVOID parameter);

// Writes a proxy or bypass text into its 128-byte field. A text of 128 bytes or more is cut at
// the last ";" that leaves at most 127 bytes; without one, the field is left empty.
void StoreProxyField(char (&field)[128], const CStringA& text);
