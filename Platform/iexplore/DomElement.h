// The elements of a shown page and the collections of them, as the client reaches them across
// processes (vtable calls through the registered MSHTML type library) and as scripts do (by name).
// An element object is a view of one element of its document: several objects of one element
// share the state the document keeps (DomState).
#pragma once

#include <windows.h>
#include <mshtml.h>

#include <atlbase.h>
#include <atlcom.h>

#include <vector>

#include "BrowserStubs.h"
#include "ComObject.h"
#include "StandInGuids.h"

class HtmlDocument;

typedef ATL::IDispatchImpl<IHTMLElementNotImplemented, &IID_IHTMLElement, &kMshtmlLibId, 4, 0> ElementDispatch;
typedef ATL::IDispatchImpl<IHTMLInputElementNotImplemented, &IID_IHTMLInputElement, &kMshtmlLibId, 4, 0> InputDispatch;
typedef ATL::IDispatchImpl<IHTMLSelectElementNotImplemented, &IID_IHTMLSelectElement, &kMshtmlLibId, 4, 0> SelectDispatch;
typedef ATL::IDispatchImpl<IHTMLOptionElementNotImplemented, &IID_IHTMLOptionElement, &kMshtmlLibId, 4, 0> OptionDispatch;
typedef ATL::IDispatchImpl<IHTMLTextAreaElementNotImplemented, &IID_IHTMLTextAreaElement, &kMshtmlLibId, 4, 0>
    TextAreaDispatch;
typedef ATL::IDispatchImpl<IHTMLAnchorElementNotImplemented, &IID_IHTMLAnchorElement, &kMshtmlLibId, 4, 0> AnchorDispatch;
typedef ATL::IDispatchImpl<IHTMLFormElementNotImplemented, &IID_IHTMLFormElement, &kMshtmlLibId, 4, 0> FormDispatch;
typedef ATL::IDispatchImpl<IHTMLElementCollectionNotImplemented, &IID_IHTMLElementCollection, &kMshtmlLibId, 4, 0>
    CollectionDispatch;

// One element. It answers IHTMLElement, and the interface of its kind: IHTMLInputElement,
// IHTMLSelectElement, IHTMLOptionElement, IHTMLTextAreaElement, IHTMLAnchorElement or
// IHTMLFormElement. Members that several of them share are one method here.
class DomElement : public ComObject,
                   public ElementDispatch,
                   public InputDispatch,
                   public SelectDispatch,
                   public OptionDispatch,
                   public TextAreaDispatch,
                   public AnchorDispatch,
                   public FormDispatch {
public:
    DomElement(HtmlDocument* document, size_t index);
    // The element as VT_DISPATCH-ready IDispatch (one reference), or null when out of range.
    static IDispatch* Create(HtmlDocument* document, size_t index);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IHTMLElement
    STDMETHODIMP get_tagName(BSTR* p) override;
    STDMETHODIMP get_id(BSTR* p) override;
    STDMETHODIMP click() override;
    STDMETHODIMP getAttribute(BSTR strAttributeName, LONG lFlags, VARIANT* AttributeValue) override;
    STDMETHODIMP get_innerText(BSTR* p) override;
    // Controls, options, anchors and forms
    STDMETHODIMP get_name(BSTR* p) override;
    STDMETHODIMP get_type(BSTR* p) override;
    STDMETHODIMP get_value(BSTR* p) override;
    STDMETHODIMP put_value(BSTR v) override;
    STDMETHODIMP get_checked(VARIANT_BOOL* p) override;
    STDMETHODIMP put_checked(VARIANT_BOOL v) override;
    STDMETHODIMP get_disabled(VARIANT_BOOL* p) override;
    STDMETHODIMP get_form(IHTMLFormElement** p) override;
    STDMETHODIMP get_length(LONG* p) override;
    STDMETHODIMP item(VARIANT name, VARIANT index, IDispatch** pdisp) override;
    STDMETHODIMP get_selectedIndex(LONG* p) override;
    STDMETHODIMP put_selectedIndex(LONG v) override;
    STDMETHODIMP get_options(IDispatch** p) override;
    STDMETHODIMP get_selected(VARIANT_BOOL* p) override;
    STDMETHODIMP put_selected(VARIANT_BOOL v) override;
    STDMETHODIMP get_text(BSTR* p) override;
    STDMETHODIMP get_index(LONG* p) override;
    STDMETHODIMP get_href(BSTR* p) override;
    STDMETHODIMP get_action(BSTR* p) override;
    STDMETHODIMP get_method(BSTR* p) override;
    STDMETHODIMP get_elements(IDispatch** p) override;
    STDMETHODIMP submit() override;

private:
    ~DomElement() override;

    // The dispatch bases this element answers for, its own kind first, IHTMLElement last.
    std::vector<IDispatch*> DispatchBases();
    // The elements that item() and length count: a list's options, a form's controls.
    std::vector<size_t> Items() const;
    bool Is(const wchar_t* tag) const;

    HtmlDocument* m_document;  // held
    size_t m_index;
};

// A live list of elements (forms, links, elements by tag): IHTMLElementCollection.
class DomCollection : public ComObject, public CollectionDispatch {
public:
    DomCollection(HtmlDocument* document, std::vector<size_t> elements);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    COMOBJECT_IUNKNOWN

    STDMETHODIMP get_length(LONG* p) override;
    STDMETHODIMP item(VARIANT name, VARIANT index, IDispatch** pdisp) override;

private:
    ~DomCollection() override;

    HtmlDocument* m_document;  // held
    std::vector<size_t> m_elements;
};

// item(name, index) of a list: a number picks by position; a text picks the index-th element
// (the first without index) whose name or id is that text. None found: S_OK and *pdisp null, as
// browsers answer.
HRESULT PickElement(HtmlDocument* document, const std::vector<size_t>& elements, const VARIANT& name,
                    const VARIANT& index, IDispatch** pdisp);
