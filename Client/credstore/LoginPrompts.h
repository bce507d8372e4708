// The prompts through which a user meets the local credential store: the login prompt and the
// creation of the credential database with a new master login. Both show their dialog modally on
// the caller's thread (which needs a message loop of its own, as every caller of a modal dialog)
// and report failures of the credential manager in an error box before they show the dialog
// again; only the user's cancel ends them without success.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "CorvCli.h"
#include "CorvCliApi.h"

// Asks for a new master login (dialog 203, owned by hWndOwner) until pEFS->SSOCreateDB accepts it.
// True when the database was created: *pbstrUserName and *pbstrPassword are then new BSTRs that
// the caller frees, and *pbGoToConfig (when given) says whether the user asked to go on to the
// configuration page (always false with bHideConfigBox). False when the user cancelled, or for a
// missing credential manager or out pointer; the out values are then left untouched.
CORVCLI_API bool PromptAndCreateSSODB(IEFS* pEFS, BSTR* pbstrUserName, BSTR* pbstrPassword, bool* pbGoToConfig,
                                      bool bHideConfigBox, HWND hWndOwner);

// Asks for the master login (dialog 102, owned by the thread's active window) until
// pEFS->SSOLogin opens a session; pEFS may be NULL, and a credential manager is then created for
// the prompt. True when a login succeeded; false when the user cancelled or no credential manager
// could be created.
bool PromptLogin(IEFS* pEFS);
