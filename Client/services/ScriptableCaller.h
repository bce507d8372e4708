// What the scriptable classes of the request queue and the export directory check before they
// work: the caller (every method) and the process they were made in (construction).
#pragma once

#include <windows.h>

#include "RzUtils.h"

// S_OK for a caller that the object serves (CallerPage::Serves); E_ACCESSDENIED, logged under the
// object's name at the category's error level, for any other page.
HRESULT CheckScriptableCaller(IUnknown* site, const char* objectName, CorvLogLevel category);

// Inside Protected-Mode Internet Explorer the work belongs to the user's CorvUser agent, which this
// build does not reach yet: E_NOTIMPL, logged. S_OK elsewhere.
HRESULT RefuseProtectedMode(const char* objectName, const char* agentName, CorvLogLevel category);
