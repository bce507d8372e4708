// The database-creation prompt: asks the user for a new master login with dialog 203 until the
// credential manager creates its database with it (IEFS::SSOCreateDB), or the user cancels.
// True when the database was created: the user name and password that created it come back as new
// BSTRs that the caller frees, and the go-to-configuration choice is stored when asked for. False
// when the user cancelled: the out values are left untouched. CorvCli exports it for the export
// monitor.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "CorvCli.h"
#include "CorvCliApi.h"

CORVCLI_API bool PromptAndCreateSSODB(IEFS* efs, BSTR* userName, BSTR* password, bool* goToConfiguration,
                                      bool hideConfigurationBox, HWND owner);
