// CNetIEEmulator: filling forms and clicking links and elements of the attached document.
#include "NetIEEmulator.h"

#include "AnsiText.h"
#include "AttributeMatch.h"
#include "CatchAtBoundary.h"
#include "FormFill.h"
#include "FormFillArgs.h"

namespace {

// These are the status values the form and click methods report.
const long kDone = 0;
const long kNoDocument = -1;
const long kNoMatch = -2;

// The items of a collection in index order, until visit returns true (the item was taken).
template <class Visit>
bool FindInCollection(IHTMLElementCollection* items, Visit visit) {
    // A null collection, or one whose length cannot be read, yields false, which callers report as
    // no match. Items that fail to load or come back null are skipped.
    long count = 0;
    if (!items || FAILED(items->get_length(&count))) return false;
    for (long i = 0; i < count; ++i) {
        ATL::CComPtr<IDispatch> item;
        if (FAILED(items->item(ATL::CComVariant(i), ATL::CComVariant(), &item)) || !item) continue;
        if (visit(item.p)) return true;
    }
    return false;
}

// An item counts as taken as soon as it is an IHTMLElement and click has been called on it.
bool Click(IDispatch* item) {
    ATL::CComQIPtr<IHTMLElement> element(item);
    if (!element) return false;
    element->click();
    return true;
}

// The element is an INPUT or SELECT whose form is named formName (without regard to case).
bool InNamedForm(IDispatch* item, const CStringA& formName) {
    // An empty form name matches no form. ClickFormElementByAttribute turns a null name into an
    // empty one, so in that case it clicks nothing and reports -2.
    if (formName.IsEmpty()) return false;
    ATL::CComPtr<IHTMLFormElement> form;
    if (ATL::CComQIPtr<IHTMLInputElement> input = item) input->get_form(&form);
    else if (ATL::CComQIPtr<IHTMLSelectElement> list = item) list->get_form(&form);
    else return false;
    ATL::CComBSTR name;
    CStringA text;
    if (!form || FAILED(form->get_name(&name)) || !ToThreadAnsi(name, &text)) return false;
    return text.CompareNoCase(formName) == 0;
}

}  // namespace

// The arguments are parsed before the document is looked up, so malformed arguments give
// E_INVALIDARG even when there is no document. Otherwise the status is whatever FillForms returns.
HRESULT CNetIEEmulator::FormFill(VARIANT varFrameID, BSTR bargs, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::FormFill", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = kNoDocument;
        std::vector<FormFillEntry> entries;
        if (!ParseFormFillArgs(bargs, &entries)) return E_INVALIDARG;
        ATL::CComPtr<IHTMLDocument2> doc;
        GetFrameDocument(&varFrameID, &doc);
        if (!doc) return S_OK;
        *plStatus = FillForms(doc, entries);
        return S_OK;
    });
}

HRESULT CNetIEEmulator::ClickAnchorByHREF(VARIANT varFrameID, BSTR hreftext, long matchtail, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::ClickAnchorByHREF", [&]() -> HRESULT {
        if (!plStatus) return E_POINTER;
        *plStatus = kNoDocument;
        CStringA wanted;
        if (!ToThreadAnsi(hreftext, &wanted)) return E_INVALIDARG;
        ATL::CComPtr<IHTMLDocument2> doc;
        GetFrameDocument(&varFrameID, &doc);
        if (!doc) return S_OK;
        ATL::CComPtr<IHTMLElementCollection> links;
        doc->get_links(&links);
        // Only the first matching anchor is clicked. With matchtail 0 the href must equal the text
        // exactly (case-sensitive); any other value compares the end of the href. Example: wanted
        // "logout.asp" matches an href ending ".../app/logout.asp".
        const bool clicked = FindInCollection(links, [&](IDispatch* item) {
            ATL::CComQIPtr<IHTMLAnchorElement> anchor(item);
            ATL::CComBSTR href;
            CStringA text;
            if (!anchor || FAILED(anchor->get_href(&href)) || !ToThreadAnsi(href, &text)) return false;
            const bool match = matchtail == 0 ? text == wanted
                                              : text.GetLength() >= wanted.GetLength() && text.Right(wanted.GetLength()) == wanted;
            return match && Click(item);
        });
        *plStatus = clicked ? kDone : kNoMatch;
        return S_OK;
    });
}

HRESULT CNetIEEmulator::ClickElementByAttribute(VARIANT varFrameID, BSTR tagname, BSTR attributename,
                                                BSTR attributevalue, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::ClickElementByAttribute", [&]() -> HRESULT {
        return ClickByAttribute(&varFrameID, nullptr, tagname, attributename, attributevalue, plStatus);
    });
}

HRESULT CNetIEEmulator::ClickFormElementByAttribute(VARIANT varFrameID, BSTR formname, BSTR tagname,
                                                    BSTR attributename, BSTR attributevalue, long* plStatus) {
    return CatchAtComBoundary("CNetIEEmulator::ClickFormElementByAttribute", [&]() -> HRESULT {
        // A null form name becomes an empty string, not null, so the form test still runs (and
        // then fails).
        return ClickByAttribute(&varFrameID, formname ? formname : L"", tagname, attributename, attributevalue, plStatus);
    });
}

// Both strings are converted before the document is read, so bad text gives E_INVALIDARG
// regardless of the page. Status -1 means no document, -2 no clicked element, 0 a click.
HRESULT CNetIEEmulator::ClickByAttribute(const VARIANT* pFrameID, const wchar_t* formname, BSTR tagname,
                                         BSTR attributename, BSTR attributevalue, long* plStatus) {
    if (!plStatus) return E_POINTER;
    *plStatus = kNoDocument;
    CStringA wanted, formName;
    if (!ToThreadAnsi(attributevalue, &wanted) || (formname && !ToThreadAnsi(formname, &formName)))
        return E_INVALIDARG;
    ATL::CComPtr<IHTMLDocument2> doc;
    GetFrameDocument(pFrameID, &doc);
    if (!doc) return S_OK;
    ATL::CComQIPtr<IHTMLDocument3> doc3(doc);
    ATL::CComPtr<IHTMLElementCollection> elements;
    // When the document has no IHTMLDocument3, elements stays null and the search reports -2.
    if (doc3) doc3->getElementsByTagName(tagname, &elements);
    const bool clicked = FindInCollection(elements, [&](IDispatch* item) {
        ATL::CComQIPtr<IHTMLElement> element(item);
        ATL::CComVariant value;
        if (!element || FAILED(element->getAttribute(attributename, 2, &value))) return false;
        if (!AttributeMatches(value, wanted)) return false;
        // The form test runs only after the attribute matches, and only for the form variant
        // (formname not null).
        if (formname && !InNamedForm(item, formName)) return false;
        return Click(item);
    });
    *plStatus = clicked ? kDone : kNoMatch;
    return S_OK;
}
