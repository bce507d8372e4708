/*
 * Gives a shown page's elements, and lists of them, COM faces for the client and for scripts. A
 * DomElement holds a reference on its HtmlDocument and the index of one element. Every getter
 * reads the document's DomState anew, and setters write into it, so all objects for one element
 * see the same state. The tag decides which kind interface QueryInterface hands out, and which
 * dispatch base GetIDsOfNames and Invoke try before IHTMLElement. A select's options, a form's
 * controls and a DomCollection's elements are picked through PickElement, which creates a new
 * DomElement for each hit.
 */
#include "DomElement.h"

#include <cwchar>
#include <cwctype>

#include "DomState.h"
#include "ElementClick.h"
#include "HtmlDocument.h"

namespace {

// The BSTR goes to the caller to free; a null from AllocBstr becomes E_OUTOFMEMORY.
HRESULT Text(const std::wstring& text, BSTR* p) {
    if (!p) return E_POINTER;
    *p = AllocBstr(text);
    return *p ? S_OK : E_OUTOFMEMORY;
}

HRESULT Flag(bool value, VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// get_tagName answers a tag stored as "input" with "INPUT".
std::wstring UpperCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// A number that picks by position: VT_I4 and the other integer types, by reference too.
bool ReadPosition(const VARIANT& v, long* position) {
    // No VariantClear is needed, because copy only ever holds VT_I4 or nothing.
    VARIANT copy;
    VariantInit(&copy);
    // VariantChangeType would turn the text "2" into 2 and VT_EMPTY into 0. Refusing these types
    // makes text pick by name, and keeps a missing argument from picking element 0.
    if (v.vt == VT_BSTR || v.vt == VT_EMPTY || v.vt == VT_ERROR || v.vt == VT_NULL) return false;
    if (FAILED(VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_I4))) return false;
    *position = copy.lVal;
    return true;
}

std::wstring ReadName(const VARIANT& v) {
    const VARIANT* p = &v;
    // Follows one VT_BYREF|VT_VARIANT level; any other type gives the empty name, so PickElement
    // finds nothing.
    if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal) p = p->pvarVal;
    if (p->vt == VT_BSTR && p->bstrVal) return std::wstring(p->bstrVal, SysStringLen(p->bstrVal));
    return std::wstring();
}

// Attributes that browsers read as numbers and as flags.
bool IsNumberAttribute(const std::wstring& name) {
    // getAttribute answers these as VT_I4 when the whole value is a decimal number.
    return name == L"tabindex" || name == L"maxlength" || name == L"size";
}
// The attribute being present means true, whatever its value, even disabled="".
bool IsFlagAttribute(const std::wstring& name) { return name == L"checked" || name == L"disabled"; }

}  // namespace

HRESULT PickElement(HtmlDocument* document, const std::vector<size_t>& elements, const VARIANT& name,
                    const VARIANT& index, IDispatch** pdisp) {
    if (!pdisp) return E_POINTER;
    *pdisp = nullptr;
    long position = 0;
    // A number picks by position: name 1 answers elements[1]. A negative number or one past the
    // end still succeeds, leaving *pdisp null.
    if (ReadPosition(name, &position)) {
        if (position >= 0 && static_cast<size_t>(position) < elements.size())
            *pdisp = DomElement::Create(document, elements[static_cast<size_t>(position)]);
        return S_OK;
    }
    const std::wstring wanted = ReadName(name);
    if (wanted.empty()) return S_OK;
    long skip = 0;
    // A missing or non-numeric index means 0, the first match.
    if (!ReadPosition(index, &skip)) skip = 0;
    for (size_t element : elements) {
        const HtmlElement& e = document->Dom().Element(element);
        // The name or the id must match exactly, case included.
        if (e.Attribute(L"name") != wanted && e.Attribute(L"id") != wanted) continue;
        // With index 1 and two elements named "q", the first match drops skip from 1 to 0 and is
        // passed over, and the second is returned. A negative index takes the first match.
        if (skip-- > 0) continue;
        *pdisp = DomElement::Create(document, element);
        break;
    }
    return S_OK;
}

// --- DomElement -------------------------------------------------------------------------------

DomElement::DomElement(HtmlDocument* document, size_t index) : m_document(document), m_index(index) {
    // The reference keeps the document, and so Dom(), alive for as long as this view exists.
    m_document->AddRefObject();
}

DomElement::~DomElement() { m_document->ReleaseObject(); }

IDispatch* DomElement::Create(HtmlDocument* document, size_t index) {
    // Checks the range before allocating. The new object starts with ComObject's count of 1, which
    // passes to the caller.
    if (!document || index >= document->Dom().Count()) return nullptr;
    // DomElement has several IDispatch bases, so the conversion has to name one; ElementDispatch
    // is also the pointer that QueryInterface hands out for IUnknown and IDispatch.
    return static_cast<ElementDispatch*>(new DomElement(document, index));
}

// Plain comparison: the stored tag must equal the text exactly, case included.
bool DomElement::Is(const wchar_t* tag) const { return m_document->Dom().Element(m_index).tag == tag; }

STDMETHODIMP DomElement::QueryInterface(REFIID riid, void** ppv) {
    void* element = static_cast<ElementDispatch*>(this);
    std::pair<const IID*, void*> kind(&IID_IHTMLElement, element);
    // Other tags keep kind as a second IHTMLElement entry, so a div answers no kind interface.
    // Query answers IUnknown with the first entry, so every query gives the same identity pointer.
    if (Is(L"input")) kind = {&IID_IHTMLInputElement, static_cast<InputDispatch*>(this)};
    else if (Is(L"select")) kind = {&IID_IHTMLSelectElement, static_cast<SelectDispatch*>(this)};
    else if (Is(L"option")) kind = {&IID_IHTMLOptionElement, static_cast<OptionDispatch*>(this)};
    else if (Is(L"textarea")) kind = {&IID_IHTMLTextAreaElement, static_cast<TextAreaDispatch*>(this)};
    else if (Is(L"a")) kind = {&IID_IHTMLAnchorElement, static_cast<AnchorDispatch*>(this)};
    else if (Is(L"form")) kind = {&IID_IHTMLFormElement, static_cast<FormDispatch*>(this)};
    return Query(riid, ppv, {{&IID_IDispatch, element}, {&IID_IHTMLElement, element}, kind});
}

std::vector<IDispatch*> DomElement::DispatchBases() {
    std::vector<IDispatch*> bases;
    if (Is(L"input")) bases.push_back(static_cast<InputDispatch*>(this));
    else if (Is(L"select")) bases.push_back(static_cast<SelectDispatch*>(this));
    else if (Is(L"option")) bases.push_back(static_cast<OptionDispatch*>(this));
    else if (Is(L"textarea")) bases.push_back(static_cast<TextAreaDispatch*>(this));
    else if (Is(L"a")) bases.push_back(static_cast<AnchorDispatch*>(this));
    else if (Is(L"form")) bases.push_back(static_cast<FormDispatch*>(this));
    bases.push_back(static_cast<ElementDispatch*>(this));
    return bases;
}

// Type information is always IHTMLElement's, whatever the kind.
STDMETHODIMP DomElement::GetTypeInfoCount(UINT* pctinfo) { return ElementDispatch::GetTypeInfoCount(pctinfo); }

STDMETHODIMP DomElement::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) {
    return ElementDispatch::GetTypeInfo(itinfo, lcid, pptinfo);
}

// By name, a script reaches the members of the element's own interface and of IHTMLElement;
// MSHTML's dispatch ids do not overlap between them.
STDMETHODIMP DomElement::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    HRESULT hr = DISP_E_UNKNOWNNAME;
    // The kind's base resolves a name first; only DISP_E_UNKNOWNNAME falls through to
    // IHTMLElement. Tags with no kind go straight there.
    if (Is(L"input")) hr = InputDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    else if (Is(L"select")) hr = SelectDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    else if (Is(L"option")) hr = OptionDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    else if (Is(L"textarea")) hr = TextAreaDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    else if (Is(L"a")) hr = AnchorDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    else if (Is(L"form")) hr = FormDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    if (hr == DISP_E_UNKNOWNNAME) hr = ElementDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
    return hr;
}

STDMETHODIMP DomElement::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* exception, UINT* argError) {
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    // Only DISP_E_MEMBERNOTFOUND falls through to IHTMLElement; any other result from the kind's
    // base is returned as it is.
    if (Is(L"input")) hr = InputDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    else if (Is(L"select")) hr = SelectDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    else if (Is(L"option")) hr = OptionDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    else if (Is(L"textarea")) hr = TextAreaDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    else if (Is(L"a")) hr = AnchorDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    else if (Is(L"form")) hr = FormDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    if (hr == DISP_E_MEMBERNOTFOUND)
        hr = ElementDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argError);
    return hr;
}

std::vector<size_t> DomElement::Items() const {
    const DomState& dom = m_document->Dom();
    // Every other tag has no items, so length is 0 and item finds nothing.
    if (Is(L"select")) return dom.Options(m_index);
    if (Is(L"form")) return dom.FormControls(m_index);
    return std::vector<size_t>();
}

// --- IHTMLElement -----------------------------------------------------------------------------

STDMETHODIMP DomElement::get_tagName(BSTR* p) { return Text(UpperCase(m_document->Dom().Element(m_index).tag), p); }

STDMETHODIMP DomElement::get_id(BSTR* p) { return Text(m_document->Dom().Element(m_index).Attribute(L"id"), p); }

STDMETHODIMP DomElement::get_innerText(BSTR* p) { return Text(m_document->Dom().Element(m_index).text, p); }

// ClickElement works on the shared document state for this element's index.
STDMETHODIMP DomElement::click() { return ClickElement(*m_document, m_index); }

STDMETHODIMP DomElement::getAttribute(BSTR strAttributeName, LONG /*lFlags*/, VARIANT* AttributeValue) {
    if (!AttributeValue) return E_POINTER;
    VariantInit(AttributeValue);
    // An absent attribute or a null name gives VT_NULL with S_OK.
    AttributeValue->vt = VT_NULL;
    if (!strAttributeName) return S_OK;
    // Lower-cased, so "TabIndex" finds tabindex.
    const std::wstring name = LowerCase(std::wstring(strAttributeName, SysStringLen(strAttributeName)));
    const DomState& dom = m_document->Dom();
    bool present = false;
    const std::wstring value = dom.Element(m_index).Attribute(name.c_str(), &present);
    // checked reports the live DomState flag, not the markup, so it is answered even when the
    // attribute is absent.
    if (name == L"checked") {
        AttributeValue->vt = VT_BOOL;
        AttributeValue->boolVal = dom.Checked(m_index) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (!present) return S_OK;
    if (IsFlagAttribute(name)) {
        AttributeValue->vt = VT_BOOL;
        AttributeValue->boolVal = VARIANT_TRUE;
        return S_OK;
    }
    if (IsNumberAttribute(name)) {
        // tabindex="3" gives VT_I4 3. For "3px" end stops at 'p', and an empty value is not a
        // number, so both fall through to a BSTR.
        wchar_t* end = nullptr;
        long number = std::wcstol(value.c_str(), &end, 10);
        if (!value.empty() && end && *end == L'\0') {
            AttributeValue->vt = VT_I4;
            AttributeValue->lVal = number;
            return S_OK;
        }
    }
    AttributeValue->vt = VT_BSTR;
    AttributeValue->bstrVal = AllocBstr(value);
    return AttributeValue->bstrVal ? S_OK : E_OUTOFMEMORY;
}

// --- controls, options, anchors, forms --------------------------------------------------------

STDMETHODIMP DomElement::get_name(BSTR* p) { return Text(m_document->Dom().Element(m_index).Attribute(L"name"), p); }

STDMETHODIMP DomElement::get_type(BSTR* p) {
    const DomState& dom = m_document->Dom();
    if (Is(L"input")) return Text(dom.InputType(m_index), p);
    // A select's type follows its multiple state; an input's comes from DomState.
    if (Is(L"select")) return Text(dom.IsMultiple(m_index) ? L"select-multiple" : L"select-one", p);
    if (Is(L"textarea")) return Text(L"textarea", p);
    // Other tags, anchors among them, give their type attribute lower-cased, or empty.
    return Text(LowerCase(dom.Element(m_index).Attribute(L"type")), p);
}

STDMETHODIMP DomElement::get_value(BSTR* p) { return Text(m_document->Dom().Value(m_index), p); }

STDMETHODIMP DomElement::put_value(BSTR v) {
    // A select's value cannot be set here; a null BSTR sets the empty value.
    if (Is(L"select")) return E_NOTIMPL;
    m_document->Dom().SetValue(m_index, v ? std::wstring(v, SysStringLen(v)) : std::wstring());
    return S_OK;
}

STDMETHODIMP DomElement::get_checked(VARIANT_BOOL* p) { return Flag(m_document->Dom().Checked(m_index), p); }

STDMETHODIMP DomElement::put_checked(VARIANT_BOOL v) {
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    m_document->Dom().SetChecked(m_index, v != VARIANT_FALSE);
    return S_OK;
}

STDMETHODIMP DomElement::get_disabled(VARIANT_BOOL* p) {
    bool disabled = false;
    // Only presence is read; the value of disabled is never looked at.
    m_document->Dom().Element(m_index).Attribute(L"disabled", &disabled);
    return Flag(disabled, p);
}

STDMETHODIMP DomElement::get_form(IHTMLFormElement** p) {
    if (!p) return E_POINTER;
    *p = nullptr;
    const DomState& dom = m_document->Dom();
    int form = dom.Element(m_index).form;
    // An option has no form of its own and takes its select's. A form below 0 means none: S_OK
    // with a null result.
    if (Is(L"option") && dom.Element(m_index).select >= 0)
        form = dom.Element(static_cast<size_t>(dom.Element(m_index).select)).form;
    if (form < 0) return S_OK;
    ATL::CComPtr<IDispatch> element;
    // Attach adopts Create's single reference, so the CComPtr releases it once QueryInterface has
    // added the caller's.
    element.Attach(DomElement::Create(m_document, static_cast<size_t>(form)));
    // Create gives null only for an index out of range; then the answer is S_OK with a null form.
    return element ? element->QueryInterface(IID_IHTMLFormElement, reinterpret_cast<void**>(p)) : S_OK;
}

STDMETHODIMP DomElement::get_length(LONG* p) {
    if (!p) return E_POINTER;
    *p = static_cast<LONG>(Items().size());
    return S_OK;
}

STDMETHODIMP DomElement::item(VARIANT name, VARIANT index, IDispatch** pdisp) {
    return PickElement(m_document, Items(), name, index, pdisp);
}

STDMETHODIMP DomElement::get_selectedIndex(LONG* p) {
    if (!p) return E_POINTER;
    *p = m_document->Dom().SelectedIndex(m_index);
    return S_OK;
}

STDMETHODIMP DomElement::put_selectedIndex(LONG v) {
    m_document->Dom().SetSelectedIndex(m_index, v);
    return S_OK;
}

// The select itself serves as its options list, since its length and item walk its options. The
// AddRef is the caller's reference.
STDMETHODIMP DomElement::get_options(IDispatch** p) {
    if (!p) return E_POINTER;
    *p = static_cast<SelectDispatch*>(this);
    AddRefObject();
    return S_OK;
}

STDMETHODIMP DomElement::get_selected(VARIANT_BOOL* p) { return Flag(m_document->Dom().Selected(m_index), p); }

STDMETHODIMP DomElement::put_selected(VARIANT_BOOL v) {
    m_document->Dom().SetSelected(m_index, v != VARIANT_FALSE);
    return S_OK;
}

STDMETHODIMP DomElement::get_text(BSTR* p) { return Text(m_document->Dom().Element(m_index).text, p); }

// 0 when the element has no select or is not among its options; otherwise its position in the
// list.
STDMETHODIMP DomElement::get_index(LONG* p) {
    if (!p) return E_POINTER;
    *p = 0;
    const DomState& dom = m_document->Dom();
    const int select = dom.Element(m_index).select;
    if (select < 0) return S_OK;
    std::vector<size_t> options = dom.Options(static_cast<size_t>(select));
    for (size_t k = 0; k < options.size(); ++k)
        if (options[k] == m_index) *p = static_cast<LONG>(k);
    return S_OK;
}

// The href attribute is resolved against the document, so a relative link comes back absolute.
STDMETHODIMP DomElement::get_href(BSTR* p) { return Text(m_document->AbsoluteUrl(m_document->Dom().Element(m_index).Attribute(L"href")), p); }

STDMETHODIMP DomElement::get_action(BSTR* p) { return Text(m_document->Dom().Element(m_index).Attribute(L"action"), p); }

STDMETHODIMP DomElement::get_method(BSTR* p) {
    std::wstring method = LowerCase(m_document->Dom().Element(m_index).Attribute(L"method"));
    // Anything other than "post", a missing method included, is answered "get".
    return Text(method == L"post" ? method : L"get", p);
}

// The form itself serves as its elements list, through FormDispatch; its item and length walk the
// form's controls.
STDMETHODIMP DomElement::get_elements(IDispatch** p) {
    if (!p) return E_POINTER;
    *p = static_cast<FormDispatch*>(this);
    AddRefObject();
    return S_OK;
}

STDMETHODIMP DomElement::submit() { return SubmitForm(*m_document, m_index, nullptr); }

// --- DomCollection ----------------------------------------------------------------------------

DomCollection::DomCollection(HtmlDocument* document, std::vector<size_t> elements)
    : m_document(document), m_elements(std::move(elements)) {
    // The index list is fixed when the collection is made; each element's state is still read from
    // the document on every call.
    m_document->AddRefObject();
}

DomCollection::~DomCollection() { m_document->ReleaseObject(); }

STDMETHODIMP DomCollection::QueryInterface(REFIID riid, void** ppv) {
    void* self = static_cast<IHTMLElementCollection*>(this);
    // IUnknown, IDispatch and IHTMLElementCollection all answer with the same pointer.
    return Query(riid, ppv, {{&IID_IDispatch, self}, {&IID_IHTMLElementCollection, self}});
}

STDMETHODIMP DomCollection::get_length(LONG* p) {
    if (!p) return E_POINTER;
    *p = static_cast<LONG>(m_elements.size());
    return S_OK;
}

// Same picking rules as a select's options or a form's controls.
STDMETHODIMP DomCollection::item(VARIANT name, VARIANT index, IDispatch** pdisp) {
    return PickElement(m_document, m_elements, name, index, pdisp);
}
