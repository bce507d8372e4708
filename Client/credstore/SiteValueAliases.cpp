#include "SiteValueAliases.h"

#include <unordered_map>

bool FindSiteValueAlias(const std::wstring& lowerName, SiteField* field) {
    // Built on first use; C++ makes that once per process even when threads race to it.
    static const std::unordered_map<std::wstring, SiteField> aliases = {
        {L"name", SiteField::UserName},    {L"username", SiteField::UserName}, {L"password", SiteField::Password},
        {L"pwd", SiteField::Password},     {L"pin", SiteField::PIN},           {L"comment", SiteField::Comment},
        {L"cmnt", SiteField::Comment},     {L"description", SiteField::Comment}, {L"desc", SiteField::Comment},
    };
    auto found = aliases.find(lowerName);
    if (found == aliases.end()) return false;
    *field = found->second;
    return true;
}
