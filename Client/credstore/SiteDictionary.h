// The caller's dictionary (a Scripting.Dictionary, reached through IDictionary) that GetSites
// and GetSiteValues fill. A dictionary failure ends the filling; items already put stay.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlbase.h>
#include <atlstr.h>

#include <vector>

#include "CurrentSite.h"
#include "scrrun.h"

// The dictionary behind a caller's object; null for a missing object or one that is no dictionary.
CComPtr<IDictionary> SiteDictionaryOf(IDispatch* object);

// GetSites: empties the dictionary, then puts the keys under the items 0, 1, 2, ... (VT_I4 item
// keys, string values). S_OK, or the first failure.
HRESULT PutSiteList(IDictionary* dictionary, const std::vector<CStringA>& siteKeys);

// GetSiteValues: every string key of the dictionary, lower-cased, gets the text that its alias
// names (SiteValueAliases.h), or an empty string; keys of other types are left alone. An item is
// put under the lower-cased key, so a dictionary that compares case-sensitively keeps an item
// under a key with capitals and gains one under its lower-case form.
// Gives S_OK or the result of the last item put (the first failing put ends the walk); the failure
// of Keys; or, with *keysUnreadable set, the failure to read the array that Keys gave.
HRESULT PutSiteValues(IDictionary* dictionary, const CComBSTR (&values)[kSiteFieldCount], bool* keysUnreadable);
