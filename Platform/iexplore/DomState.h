// What a page's controls hold while it is shown: values, check states and selections, set from
// the markup when the page arrives and changed by scripts and clicks. Elements are named by their
// index in the page's element list (HtmlPage::elements).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "HtmlPage.h"

class DomState {
public:
    explicit DomState(const HtmlPage& page);

    const HtmlElement& Element(size_t index) const { return m_page.elements[index]; }
    size_t Count() const { return m_page.elements.size(); }

    // Lists of elements, in document order.
    std::vector<size_t> Forms() const;
    std::vector<size_t> Links() const;  // "a" and "area" with an href
    std::vector<size_t> ByTag(const std::wstring& lowerTag) const;  // "*": every element
    std::vector<size_t> FormControls(size_t form) const;  // input, select, textarea, button
    std::vector<size_t> Options(size_t select) const;

    // An input's type in lower case ("text" when it has none).
    std::wstring InputType(size_t index) const;
    bool IsRadio(size_t index) const;

    // Current values: an input's or text area's value, an option's value (its text when it has
    // no value attribute), a list's selected option's value.
    std::wstring Value(size_t index) const;
    void SetValue(size_t index, const std::wstring& value);
    bool Checked(size_t index) const { return m_controls[index].checked; }
    // Checking a radio button unchecks the others of its group (same name, same form).
    void SetChecked(size_t index, bool checked);
    bool Selected(size_t option) const { return m_controls[option].selected; }
    // Selecting an option of a single-choice list deselects the others.
    void SetSelected(size_t option, bool selected);
    long SelectedIndex(size_t select) const;  // -1: none
    void SetSelectedIndex(size_t select, long index);
    bool IsMultiple(size_t select) const;

    // The form's successful controls, urlencoded in the page's code page, with the submitting
    // control (if any) among them.
    std::string SubmitBody(size_t form, const size_t* submitter, UINT codePage) const;

private:
    struct Control {
        std::wstring value;
        bool checked = false;
        bool selected = false;
    };

    const HtmlPage& m_page;
    std::vector<Control> m_controls;
};

// application/x-www-form-urlencoded: the text in the code page (characters it lacks as "&#N;"),
// blanks as "+", every byte but letters, digits and "*-._" as %XX.
std::string FormEncode(const std::wstring& text, UINT codePage);
