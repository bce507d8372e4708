/*
 * Fills HTML forms from parsed entries. FillForms walks each form's elements by index, and
 * FillElement routes each one by tag name to the input, list or text-area filler. Each filler runs
 * once per entry whose name equals the element's name. Values are written through the thread's
 * ANSI code page. A failed call skips that element or entry without stopping the walk.
 */
#include "FormFill.h"

#include <atlbase.h>

namespace {

// The entries whose name is the element's name (none for an element without a name).
template <class Element, class Visit>
void ForEachEntryOf(Element* element, const std::vector<FormFillEntry>& entries, Visit visit) {
    ATL::CComBSTR name;
    CStringA elementName;
    // Names compare byte for byte after conversion, so case matters. An element with several
    // matching entries is filled once per entry, and for text the last write wins.
    if (FAILED(element->get_name(&name)) || !ElementText(name, &elementName) || elementName.IsEmpty()) return;
    for (const FormFillEntry& entry : entries) {
        if (entry.name == elementName) visit(entry);
    }
}

HRESULT SetValue(IHTMLInputElement* input, const CStringA& value) {
    ATL::CComBSTR text;
    // The entry's value already has its white space as "+", so an entry "a=x y" writes "x+y" into
    // the field.
    text.Attach(ThreadAnsiToBstr(value));
    return text ? input->put_value(text) : E_OUTOFMEMORY;
}

void FillInput(IHTMLInputElement* input, const std::vector<FormFillEntry>& entries) {
    ATL::CComBSTR type;
    if (FAILED(input->get_type(&type)) || !type) return;
    const bool checkBox = _wcsicmp(type, L"checkbox") == 0;
    const bool radio = _wcsicmp(type, L"radio") == 0;
    // Type names compare without case. Hidden, submit and all other input types are left alone.
    if (!checkBox && !radio && _wcsicmp(type, L"text") != 0 && _wcsicmp(type, L"password") != 0) return;
    ForEachEntryOf(input, entries, [&](const FormFillEntry& entry) {
        if (!checkBox && !radio) {
            SetValue(input, entry.value);
            return;
        }
        ATL::CComBSTR value;
        if (FAILED(input->get_value(&value))) return;
        // A radio button with value "blue" is checked by the entry value "blue". A check box is
        // also checked by "Y", whatever its own value.
        if (FormValueEquals(entry.value, value) || (checkBox && IsCheckWord(entry.value)))
            input->put_checked(VARIANT_TRUE);
    });
}

ATL::CComQIPtr<IHTMLOptionElement> OptionAt(IHTMLSelectElement* list, long index) {
    ATL::CComPtr<IDispatch> item;
    // On failure the pointer is released, so the null QI result marks the index to be skipped.
    if (FAILED(list->item(ATL::CComVariant(index), ATL::CComVariant(), &item))) item.Release();
    return ATL::CComQIPtr<IHTMLOptionElement>(item);
}

void FillSelect(IHTMLSelectElement* list, const std::vector<FormFillEntry>& entries) {
    ForEachEntryOf(list, entries, [&](const FormFillEntry& entry) {
        long count = 0;
        if (FAILED(list->get_length(&count))) return;
        long match = -1;
        ATL::CComQIPtr<IHTMLOptionElement> matched;
        for (long i = 0; i < count; ++i) {
            ATL::CComQIPtr<IHTMLOptionElement> option = OptionAt(list, i);
            if (!option) continue;
            // Every readable option is deselected, also after the match, so at most one option
            // ends selected. With no match the list ends with none selected.
            option->put_selected(VARIANT_FALSE);
            if (match >= 0) continue;
            ATL::CComBSTR value, text;
            // The value is tried before the visible text. For options "1"/"One" and "2"/"Two", the
            // entry value "Two" matches index 1 by its text.
            if ((SUCCEEDED(option->get_value(&value)) && FormValueEquals(entry.value, value)) ||
                (SUCCEEDED(option->get_text(&text)) && FormValueEquals(entry.value, text))) {
                match = i;
                matched = option;
            }
        }
        if (!matched) return;
        matched->put_selected(VARIANT_TRUE);
        // Both the option's own flag and the list's index are set to the match.
        list->put_selectedIndex(match);
    });
}

void FillTextArea(IHTMLTextAreaElement* area, const std::vector<FormFillEntry>& entries) {
    ForEachEntryOf(area, entries, [&](const FormFillEntry& entry) {
        ATL::CComBSTR text;
        text.Attach(ThreadAnsiToBstr(entry.value));
        if (text) area->put_value(text);
    });
}

void FillElement(IDispatch* item, const std::vector<FormFillEntry>& entries) {
    ATL::CComQIPtr<IHTMLElement> element(item);
    ATL::CComBSTR tag;
    if (!element || FAILED(element->get_tagName(&tag)) || !tag) return;
    if (_wcsicmp(tag, L"INPUT") == 0) {
        if (ATL::CComQIPtr<IHTMLInputElement> input = item) FillInput(input, entries);
    } else if (_wcsicmp(tag, L"SELECT") == 0) {
        if (ATL::CComQIPtr<IHTMLSelectElement> list = item) FillSelect(list, entries);
    } else if (_wcsicmp(tag, L"TEXTAREA") == 0) {
        if (ATL::CComQIPtr<IHTMLTextAreaElement> area = item) FillTextArea(area, entries);
    }
}

}  // namespace

long FillForms(IHTMLDocument2* pDoc, const std::vector<FormFillEntry>& entries) {
    ATL::CComPtr<IHTMLElementCollection> forms;
    long formCount = 0;
    // Only a failure to read the forms collection gives kFormsUnreadable. An unreadable form or
    // element is skipped, and the result is still 0.
    if (FAILED(pDoc->get_forms(&forms)) || !forms || FAILED(forms->get_length(&formCount))) return kFormsUnreadable;
    for (long f = 0; f < formCount; ++f) {
        ATL::CComPtr<IDispatch> formItem;
        if (FAILED(forms->item(ATL::CComVariant(f), ATL::CComVariant(), &formItem))) continue;
        ATL::CComQIPtr<IHTMLFormElement> form(formItem);
        long count = 0;
        if (!form || FAILED(form->get_length(&count))) continue;
        for (long i = 0; i < count; ++i) {
            ATL::CComPtr<IDispatch> item;
            if (FAILED(form->item(ATL::CComVariant(i), ATL::CComVariant(), &item))) continue;
            if (item) FillElement(item, entries);
        }
    }
    return 0;
}
