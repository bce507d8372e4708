// Test helpers: the system's Scripting.Dictionary through IDictionary, and its items read back as
// 8-bit texts.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atlbase.h>
#include <atlstr.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "scrrun.h"

namespace efstest {

// A new dictionary holding the keys, each with an empty text.
inline CComPtr<IDictionary> NewDictionary(std::initializer_list<const char*> keys = {}) {
    CLSID clsid = {};
    EXPECT_EQ(S_OK, CLSIDFromProgID(L"Scripting.Dictionary", &clsid));
    CComPtr<IDictionary> dictionary;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IDictionary),
                                     reinterpret_cast<void**>(&dictionary)));
    for (const char* key : keys) {
        CComVariant k(key), empty(L"");
        if (dictionary) dictionary->put_Item(&k, &empty);
    }
    return dictionary;
}

// The text of an item; "(none)" when there is no text item of that key.
inline std::string Item(IDictionary* dictionary, const CComVariant& key) {
    CComVariant k(key), value;
    if (dictionary->get_Item(&k, &value) != S_OK || value.vt != VT_BSTR) return "(none)";
    return std::string(CStringA(value.bstrVal).GetString());
}

// The texts of the items 0, 1, ... as GetSites puts them.
inline std::vector<std::string> Items(IDictionary* dictionary) {
    std::vector<std::string> texts;
    long count = 0;
    dictionary->get_Count(&count);
    for (long i = 0; i < count; ++i) {
        CComVariant value;
        CComVariant index(i);
        if (dictionary->get_Item(&index, &value) != S_OK || value.vt != VT_BSTR)
            texts.push_back("(no item " + std::to_string(i) + ")");
        else
            texts.push_back(std::string(CStringA(value.bstrVal).GetString()));
    }
    return texts;
}

}  // namespace efstest
