// What the scriptable classes of the request queue and the export directory check before they
// work: the caller (every method) and the process they were made in (construction), which decides
// whether their work runs in CorvUser.
#pragma once

#include <windows.h>

#include "RzUtils.h"

// S_OK for a caller that the object serves (CallerPage::Serves); E_ACCESSDENIED, logged under the
// object's name at the category's error level, for any other page.
HRESULT CheckScriptableCaller(IUnknown* site, const char* objectName, CorvLogLevel category);

// Inside Protected-Mode Internet Explorer the object's work belongs to its agent in the user's
// CorvUser: the agent is created there (CLSCTX_LOCAL_SERVER), and a failure to create it, logged
// under the object's name, is the result. S_OK with no agent in any other process, also when
// Internet Explorer cannot answer the question.
HRESULT CreateAgentInProtectedMode(REFCLSID agentClass, REFIID agentInterface, void** agent, const char* objectName,
                                   const char* agentName, CorvLogLevel category);
