// Requests to the login server of the server-backed mode (SSO option 'D'): its two addresses,
// the login query, the wait for the proxy lookup of the session mapping, and the GET of a login
// page.
//
// The query carries the user's password: no log line shows it, nor the answer.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "SessionSharedMemory.h"

// Server versions as packed by ParseVersionNumber.
const ULONGLONG kNoServerVersion = ~0ULL;
const ULONGLONG kSecureServerVersion = 0x0004000000010000ULL;          // 4.0.1.0: reached over TLS
const ULONGLONG kRefusalTextsServerVersion = 0x0004000000020000ULL;    // 4.0.2.0: says why it refuses

// The page names of the login server.
inline constexpr char kKWLoginPage[] = "/CVLMLogin.aspx";
inline constexpr char kKWCredentialsPage[] = "/CVLMGetCarrierLogin.aspx";

// The longest wait for another process's proxy lookup, and the per-user REG_DWORD (milliseconds)
// that replaces it when not 0 (for tests).
const DWORD kProxyWaitMs = 30000;
inline constexpr char kProxyWaitValue[] = "TestProxyWaitMs";

// The login server's address ("CVLMServer", user then machine) for the secure flag, with the
// page appended: https and "CVLMWeb", or http, "CVLMServerPort" and "CVLM". Empty when
// "CVLMServer" gives no URL.
CStringA KWServerPageURL(bool secure, const char* page);

// Every byte except A-Z, a-z, 0-9 and "-._~" as %XX.
CStringA PercentEncode(const CStringA& text);

// "?username=...&pwd=..." and, when the server version is not 0 and the client's version is
// known, "&clientversion=...".
CStringA KWLoginQuery(const CStringA& userName, const CStringA& password, ULONGLONG serverVersion);

// Waits while another thread or process looks the proxy up (proxy state 2), at most the bound;
// a lookup that outlives it is given up (state 2 to 1) and logged.
void WaitForProxyLookup(SessionSharedMemory* view);

// A proxy field's text: up to its NUL, at most 127 bytes.
CStringA ReadProxyField(const char (&field)[128]);

// GETs the page with the login query through the mapping's proxy. True with the answer when the
// server answered with status 200.
bool PostLoginCVLML(SessionSharedMemory* view, const CStringA& pageURL, const CStringA& userName,
                    const CStringA& password, ULONGLONG serverVersion, CStringA* answer);
