/*
 * Keeps one Control record per page element, at the same index as HtmlPage::elements, and fills it
 * from the markup in the constructor: input values and checked flags, text area text and option
 * selected flags. The constructor then leaves at most one option on in each single-choice list and
 * at most one radio checked in each group. Scripts and clicks change the records through the
 * setters, and SetChecked and SetSelected keep those one-of-many rules as they go. SubmitBody
 * walks a form's controls in document order, keeps those that would be sent and joins their
 * name=value pairs, each encoded by FormEncode.
 */
#include "DomState.h"

#include <cstdio>

namespace {

// The tags FormControls counts as form controls; options are not among them and are reached
// through Options instead.
bool IsControlTag(const std::wstring& tag) {
    return tag == L"input" || tag == L"select" || tag == L"textarea" || tag == L"button";
}

// Letters, digits and "*-._" pass through, a space becomes '+', and any other byte becomes %XX in
// upper-case hex, e.g. byte 0xE9 gives "%E9" and '&' gives "%26".
std::string EncodeBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            char hex[4];
            // Four bytes hold '%', two hex digits and the terminator, since c is at most 0xFF.
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

// Works in two passes: each character is converted alone to the code page, with a decimal
// reference such as "&#8364;" where it can't be converted, and then the whole byte string is
// percent-encoded, so the reference's '&', '#' and ';' are sent as %26, %23 and %3B.
std::string FormEncode(const std::wstring& text, UINT codePage) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // One character (a surrogate pair counts as one) at a time, so that a missing one can be
        // sent as a character reference, as browsers do.
        size_t length = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
        char buffer[16];
        BOOL usedDefault = FALSE;
        // WideCharToMultiByte refuses a used-default pointer and WC_NO_BEST_FIT_CHARS for CP_UTF8,
        // so both are passed only for other code pages; with UTF-8 a character that can't be
        // converted shows up as n <= 0.
        BOOL* pUsedDefault = codePage == CP_UTF8 ? nullptr : &usedDefault;
        // WC_NO_BEST_FIT_CHARS stops a lookalike substitution, such as an accented letter turning
        // into its plain form, so such a character counts as missing and goes to the reference
        // path.
        int n = WideCharToMultiByte(codePage, codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, &text[i],
                                    static_cast<int>(length), buffer, sizeof(buffer), nullptr, pUsedDefault);
        // usedDefault stays FALSE for UTF-8 because it is never handed to the call there.
        if (n <= 0 || usedDefault) {
            unsigned long code = text[i];
            // Joins a surrogate pair into its code point: for D83D DE00, 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600, which is sent as "&#128512;".
            if (length == 2) code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            bytes += "&#" + std::to_string(code) + ";";
        } else {
            bytes.append(buffer, static_cast<size_t>(n));
        }
        // Steps over the low half of a pair; the loop's ++i then moves past it.
        i += length - 1;
    }
    return EncodeBytes(bytes);
}

// m_controls is sized to the element count, so every element, control or not, has a record at its
// own index.
DomState::DomState(const HtmlPage& page) : m_page(page), m_controls(page.elements.size()) {
    for (size_t i = 0; i < page.elements.size(); ++i) {
        const HtmlElement& element = page.elements[i];
        Control& control = m_controls[i];
        bool present = false;
        if (element.tag == L"input") {
            control.value = element.Attribute(L"value", &present);
            const std::wstring type = InputType(i);
            // The presence flag tells a missing value attribute apart from an empty one: only a
            // checkbox or radio with no value attribute gets "on", while value="" stays empty.
            if (!present && (type == L"checkbox" || type == L"radio")) control.value = L"on";
            element.Attribute(L"checked", &present);
            control.checked = present;
        } else if (element.tag == L"textarea") {
            control.value = element.text;
        } else if (element.tag == L"option") {
            element.Attribute(L"selected", &present);
            control.selected = present;
        }
    }
    // A single-choice list shows one option: the last marked selected, else the first.
    for (size_t select : ByTag(L"select")) {
        if (IsMultiple(select)) continue;
        std::vector<size_t> options = Options(select);
        // chosen is a position among the list's options, not an element index, and the loop leaves
        // it at the last selected one; SetSelectedIndex then clears all the others, and an empty
        // list passes -1, which matches no option.
        long chosen = -1;
        for (size_t k = 0; k < options.size(); ++k)
            if (m_controls[options[k]].selected) chosen = static_cast<long>(k);
        if (chosen < 0 && !options.empty()) chosen = 0;
        SetSelectedIndex(select, chosen);
    }
    // Likewise one radio button of a group is checked: the last marked.
    for (size_t i = page.elements.size(); i-- > 0;) {
        if (IsRadio(i) && m_controls[i].checked) SetChecked(i, true);
    }
}

std::vector<size_t> DomState::Forms() const { return ByTag(L"form"); }

std::vector<size_t> DomState::Links() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < Count(); ++i) {
        const HtmlElement& element = Element(i);
        bool hasHref = false;
        element.Attribute(L"href", &hasHref);
        if (hasHref && (element.tag == L"a" || element.tag == L"area")) out.push_back(i);
    }
    return out;
}

// The match is exact, so a caller lower-cases the tag first, as getElementsByTagName does.
std::vector<size_t> DomState::ByTag(const std::wstring& lowerTag) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < Count(); ++i)
        if (lowerTag == L"*" || Element(i).tag == lowerTag) out.push_back(i);
    return out;
}

// Only elements after the form are scanned, and element.form is compared with the form's index, so
// a control tied to another form or to none is left out.
std::vector<size_t> DomState::FormControls(size_t form) const {
    std::vector<size_t> out;
    for (size_t i = form + 1; i < Count(); ++i) {
        const HtmlElement& element = Element(i);
        if (element.form == static_cast<int>(form) && IsControlTag(element.tag)) out.push_back(i);
    }
    return out;
}

// Same scan as FormControls, with an option's select field compared against the list's index;
// positions in the result are the indices that SelectedIndex and SetSelectedIndex count in.
std::vector<size_t> DomState::Options(size_t select) const {
    std::vector<size_t> out;
    for (size_t i = select + 1; i < Count(); ++i)
        if (Element(i).tag == L"option" && Element(i).select == static_cast<int>(select)) out.push_back(i);
    return out;
}

std::wstring DomState::InputType(size_t index) const {
    std::wstring type = LowerCase(Element(index).Attribute(L"type"));
    return type.empty() ? L"text" : type;
}

bool DomState::IsRadio(size_t index) const { return Element(index).tag == L"input" && InputType(index) == L"radio"; }

bool DomState::IsMultiple(size_t select) const {
    bool multiple = false;
    Element(select).Attribute(L"multiple", &multiple);
    return multiple;
}

// Options, lists and buttons are read from the markup or from other records rather than from their
// own Control value, so SetValue changes only what inputs and text areas return.
std::wstring DomState::Value(size_t index) const {
    const HtmlElement& element = Element(index);
    if (element.tag == L"option") {
        bool present = false;
        std::wstring value = element.Attribute(L"value", &present);
        return present ? value : element.text;
    }
    if (element.tag == L"select") {
        long selected = SelectedIndex(index);
        // With nothing selected a list's value is empty; otherwise this recurses into the chosen
        // option, which takes the option branch above.
        return selected < 0 ? std::wstring() : Value(Options(index)[static_cast<size_t>(selected)]);
    }
    if (element.tag == L"button") return element.Attribute(L"value");
    return m_controls[index].value;
}

void DomState::SetValue(size_t index, const std::wstring& value) { m_controls[index].value = value; }

// Unchecking, or checking anything but a radio, changes only this record. A group is matched by
// the raw name attribute and the form index, so unnamed radios of one form form one group, and
// radios outside any form (form -1) group among themselves.
void DomState::SetChecked(size_t index, bool checked) {
    m_controls[index].checked = checked;
    if (!checked || !IsRadio(index)) return;
    const HtmlElement& element = Element(index);
    const std::wstring name = element.Attribute(L"name");
    for (size_t i = 0; i < Count(); ++i) {
        if (i != index && IsRadio(i) && Element(i).form == element.form && Element(i).Attribute(L"name") == name)
            m_controls[i].checked = false;
    }
}

// For an option of a single-choice list every option of the list is cleared before this one is
// set; deselecting, or an option with no list (select < 0), changes only its own flag.
void DomState::SetSelected(size_t option, bool selected) {
    const int select = Element(option).select;
    if (selected && select >= 0 && !IsMultiple(static_cast<size_t>(select))) {
        for (size_t other : Options(static_cast<size_t>(select))) m_controls[other].selected = false;
    }
    m_controls[option].selected = selected;
}

// Gives the position of the first selected option, e.g. 2 when the third is on; in a multiple list
// with several on, the first one wins.
long DomState::SelectedIndex(size_t select) const {
    std::vector<size_t> options = Options(select);
    for (size_t k = 0; k < options.size(); ++k)
        if (m_controls[options[k]].selected) return static_cast<long>(k);
    return -1;
}

void DomState::SetSelectedIndex(size_t select, long index) {
    std::vector<size_t> options = Options(select);
    // Every option is rewritten, so -1 or an index past the end leaves none selected.
    for (size_t k = 0; k < options.size(); ++k) m_controls[options[k]].selected = static_cast<long>(k) == index;
}

// add encodes name and value separately, so an '=' or '&' inside either becomes %3D or %26 instead
// of splitting the pair. A disabled control is skipped before any type test, so a disabled
// submitter adds nothing.
std::string DomState::SubmitBody(size_t form, const size_t* submitter, UINT codePage) const {
    std::string body;
    auto add = [&](const std::wstring& name, const std::wstring& value) {
        if (!body.empty()) body += '&';
        body += FormEncode(name, codePage) + "=" + FormEncode(value, codePage);
    };
    for (size_t i : FormControls(form)) {
        const HtmlElement& element = Element(i);
        bool disabled = false;
        element.Attribute(L"disabled", &disabled);
        const std::wstring name = element.Attribute(L"name");
        const bool isSubmitter = submitter && *submitter == i;
        if (disabled) continue;
        if (element.tag == L"input") {
            const std::wstring type = InputType(i);
            // An image button sends only click coordinates, here fixed at 0, and only as the
            // submitter: name "go" gives go.x=0&go.y=0, no name gives x=0&y=0. It comes before the
            // empty-name test so that an unnamed image still adds its pairs.
            if (type == L"image") {
                if (!isSubmitter) continue;
                const std::wstring prefix = name.empty() ? std::wstring() : name + L".";
                add(prefix + L"x", L"0");
                add(prefix + L"y", L"0");
                continue;
            }
            if (name.empty()) continue;
            // Checkbox and radio send their value only when checked, submit only as the submitter,
            // and button, reset and file never; any other type, unknown ones included, sends its
            // value.
            if (type == L"checkbox" || type == L"radio") {
                if (Checked(i)) add(name, Value(i));
            } else if (type == L"submit") {
                if (isSubmitter) add(name, Value(i));
            } else if (type != L"button" && type != L"reset" && type != L"file") {
                add(name, Value(i));
            }
        } else if (name.empty()) {
            // Every control but an input needs a name to be sent.
            continue;
        } else if (element.tag == L"select") {
            // One pair per selected option, all under the list's name, so a multiple list can
            // repeat the name.
            for (size_t option : Options(i))
                if (Selected(option)) add(name, Value(option));
        } else if (element.tag == L"textarea") {
            add(name, Value(i));
        } else if (element.tag == L"button") {
            // A button element is sent only as the submitter, with its value attribute.
            if (isSubmitter) add(name, Value(i));
        }
    }
    return body;
}
