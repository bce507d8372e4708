// The names under which GetSiteValues fills a caller's dictionary with a site's texts: "name" and
// "username" the user name, "password" and "pwd" the password, "pin" the PIN, "comment", "cmnt",
// "description" and "desc" the comment. Looked up in lower case.
#pragma once

#include <windows.h>

#include <string>

#include "CurrentSite.h"

// The field that a lower-case name stands for; false for a name the table does not know.
bool FindSiteValueAlias(const std::wstring& lowerName, SiteField* field);
