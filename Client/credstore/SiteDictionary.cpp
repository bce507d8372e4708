/*
 * Fills a caller's scripting dictionary for GetSites and GetSiteValues. PutSiteList replaces every
 * item with the site keys numbered from 0. PutSiteValues reads the dictionary's own keys through
 * the array that Keys returns, keeps it accessed with SafeArrayData and bounds the walk with
 * ElementCount. It then writes each alias's site text back under the lower-cased key.
 */
#include "SiteDictionary.h"

#include <string>

#include "SiteValueAliases.h"

namespace {

// The array's elements, readable for as long as the object lives.
class SafeArrayData {
public:
    explicit SafeArrayData(SAFEARRAY* array) : m_array(array) {
        // A null array is reported as a type mismatch without touching it; after a failed access
        // m_data stays null, so the destructor does not unaccess.
        m_hr = array ? SafeArrayAccessData(array, reinterpret_cast<void**>(&m_data)) : DISP_E_TYPEMISMATCH;
        if (FAILED(m_hr)) m_data = nullptr;
    }
    ~SafeArrayData() {
        if (m_data) SafeArrayUnaccessData(m_array);
    }
    SafeArrayData(const SafeArrayData&) = delete;
    SafeArrayData& operator=(const SafeArrayData&) = delete;

    HRESULT Result() const { return m_hr; }
    const VARIANT* Data() const { return m_data; }

private:
    SAFEARRAY* m_array;
    VARIANT* m_data = nullptr;
    HRESULT m_hr;
};

// The number of elements of a one-dimensional array; 0 for any other.
long ElementCount(SAFEARRAY* array) {
    // With bounds 0 and 2 this gives 3; upper starts at -1, so failed or empty bounds end in the
    // upper-below-lower case and give 0.
    long lower = 0, upper = -1;
    if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper < lower)
        return 0;
    return upper - lower + 1;
}

}  // namespace

CComPtr<IDictionary> SiteDictionaryOf(IDispatch* object) {
    CComPtr<IDictionary> dictionary;
    if (object) object->QueryInterface(__uuidof(IDictionary), reinterpret_cast<void**>(&dictionary));
    return dictionary;
}

HRESULT PutSiteList(IDictionary* dictionary, const std::vector<CStringA>& siteKeys) {
    HRESULT hr = dictionary->RemoveAll();
    if (FAILED(hr)) return hr;
    long n = 0;
    for (const CStringA& key : siteKeys) {
        CComVariant item(n);
        CComVariant value(key.GetString());
        // CComVariant turns the 8-bit text into a BSTR; any other type afterwards means that
        // conversion failed.
        if (value.vt != VT_BSTR) return E_OUTOFMEMORY;
        hr = dictionary->put_Item(&item, &value);
        if (FAILED(hr)) return hr;
        ++n;
    }
    return S_OK;
}

HRESULT PutSiteValues(IDictionary* dictionary, const CComBSTR (&values)[kSiteFieldCount], bool* keysUnreadable) {
    *keysUnreadable = false;
    long count = 0;
    HRESULT hr = dictionary->get_Count(&count);
    if (FAILED(hr)) return hr;
    CComVariant keys;
    hr = dictionary->Keys(&keys);
    if (FAILED(hr)) return hr;
    // Keys is asked before the empty case returns, so its failure is reported even for an empty
    // dictionary.
    if (count <= 0) return S_OK;

    SAFEARRAY* array = keys.vt == (VT_ARRAY | VT_VARIANT) ? keys.parray : nullptr;
    SafeArrayData data(array);
    if (FAILED(data.Result())) {
        *keysUnreadable = true;
        return data.Result();
    }
    // Never past the array, whatever the count said.
    long available = ElementCount(array);
    if (count > available) count = available;

    hr = S_OK;
    for (long i = 0; i < count; ++i) {
        const VARIANT& key = data.Data()[i];
        if (key.vt != VT_BSTR) continue;
        // Copies the key with its stored length and lower-cases it in place; a null BSTR counts as
        // an empty key.
        std::wstring lower(key.bstrVal ? key.bstrVal : L"", key.bstrVal ? SysStringLen(key.bstrVal) : 0);
        if (!lower.empty()) CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
        SiteField field;
        const BSTR text = FindSiteValueAlias(lower, &field) ? values[static_cast<int>(field)].m_str : nullptr;
        CComVariant itemKey;
        itemKey.vt = VT_BSTR;
        itemKey.bstrVal = SysAllocStringLen(lower.data(), static_cast<UINT>(lower.size()));
        CComVariant value;
        value.vt = VT_BSTR;
        // A key without an alias, or an alias whose text is null, gets an empty string.
        value.bstrVal = SysAllocStringLen(text ? text : L"", text ? SysStringLen(text) : 0);
        if (!itemKey.bstrVal || !value.bstrVal) return E_OUTOFMEMORY;
        hr = dictionary->put_Item(&itemKey, &value);
        // The local copy of the site text is wiped once put_Item returns, before CComVariant frees
        // it.
        SecureZeroMemory(value.bstrVal, SysStringByteLen(value.bstrVal));
        if (FAILED(hr)) return hr;
    }
    return hr;
}
