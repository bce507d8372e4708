// Reading node texts, attributes and child lists of DOM documents.
#include "XmlHelpers.h"

// The text comes from get_text, which joins the text of the node and all its descendants;
// assigning the wide BSTR to a CStringA converts it to the ANSI code page.
HRESULT GetXmlNodeText(const char* pszXPath, IXMLDOMDocument* pDoc, CStringA* pstrText) {
    if (!pszXPath || !pDoc || !pstrText) return E_POINTER;
    CComPtr<IXMLDOMNode> node;
    HRESULT hr = pDoc->selectSingleNode(CComBSTR(pszXPath), &node);
    // selectSingleNode reports "no match" as a success other than S_OK, or as a null node; both
    // become S_FALSE, while a real failure HRESULT is passed back unchanged.
    if (hr != S_OK || !node) return FAILED(hr) ? hr : S_FALSE;
    CComBSTR text;
    hr = node->get_text(&text);
    if (FAILED(hr)) return hr;
    // An empty text still returns S_OK but keeps the caller's old value, so S_OK alone does not
    // prove the string was written.
    if (text.Length() > 0) *pstrText = text.m_str;
    return hr;
}

HRESULT GetXmlAttributeValue(IXMLDOMNode* pNode, const char* pszName, CStringA* pstrValue) {
    if (!pNode || !pszName || !pstrValue) return E_POINTER;
    CComPtr<IXMLDOMNamedNodeMap> attributes;
    HRESULT hr = pNode->get_attributes(&attributes);
    // A node without an attribute map, such as a text node, counts as having no attribute and
    // gives S_FALSE.
    if (hr != S_OK || !attributes) return FAILED(hr) ? hr : S_FALSE;
    CComPtr<IXMLDOMNode> attribute;
    hr = attributes->getNamedItem(CComBSTR(pszName), &attribute);
    if (hr != S_OK || !attribute) return FAILED(hr) ? hr : S_FALSE;
    CComBSTR value;
    hr = attribute->get_text(&value);
    // Unlike GetXmlNodeText, an empty attribute value is assigned, clearing *pstrValue.
    if (SUCCEEDED(hr)) *pstrValue = value.m_str;
    return hr;
}

// pszName and pstrValue are checked by GetXmlAttributeValue; only the first UpdateProgram element
// that the XPath selects is read.
HRESULT GetUpdateProgramAttribute(IXMLDOMDocument* pDoc, const char* pszName, CStringA* pstrValue) {
    if (!pDoc) return E_POINTER;
    CComPtr<IXMLDOMNode> node;
    HRESULT hr = pDoc->selectSingleNode(CComBSTR(L"//AutoUpdate/UpdateProgram"), &node);
    if (hr != S_OK || !node) return FAILED(hr) ? hr : S_FALSE;
    return GetXmlAttributeValue(node, pszName, pstrValue);
}

HRESULT GetXmlChildNodeList(IXMLDOMNode* pNode, std::vector<XmlChildNode>* pList) {
    if (!pNode || !pList) return E_POINTER;
    CComPtr<IXMLDOMNodeList> children;
    HRESULT hr = pNode->get_childNodes(&children);
    // Entries are appended, not replaced, so the caller clears the vector; a failure partway
    // leaves the entries already appended in place.
    if (FAILED(hr) || !children) return FAILED(hr) ? hr : S_FALSE;
    long count = 0;
    hr = children->get_length(&count);
    if (FAILED(hr)) return hr;
    for (long i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> child;
        hr = children->get_item(i, &child);
        if (FAILED(hr)) return hr;
        // Text, comment and element children all count, each with the DOM node name, so a text
        // child appears under "#text".
        if (!child) continue;
        XmlChildNode entry;
        hr = child->get_nodeName(&entry.first);
        if (SUCCEEDED(hr)) hr = child->get_text(&entry.second);
        if (FAILED(hr)) return hr;
        pList->push_back(std::move(entry));
    }
    return S_OK;
}
