// Which server a playback may fetch its script from: the "server" argument, read as the bootstrap
// reads it, must name the configured service server over https.
#pragma once

#include <windows.h>

#include <string>

#include <atlstr.h>

// True when the value, with "https://" put in front when it has no scheme ("name://"), is an
// https URL whose host and port are those of serviceUrl. Refused: any other scheme, user
// information, a backslash, and characters other than printable ASCII.
bool IsServiceServerArgument(const std::wstring& value, const CStringA& serviceUrl);
