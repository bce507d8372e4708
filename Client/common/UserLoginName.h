// The login name of the calling thread's user.
#pragma once

#include <atlstr.h>

// On failure the result is untouched and the error is logged.
void RzUtilsGetUserLoginName(CStringA* pstrName);
