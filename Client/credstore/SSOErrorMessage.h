// The message of each SSOERRORCODE: the id of its text in CorvCli's string table. A code without a
// text of its own takes IDS_SSOERR_UNDEFINED ("Undefined SSO error code.").
#pragma once

#include <windows.h>

UINT SSOErrorMessageId(LONG code);
