/*
 * Turns a click on an element index into what the page would do. OpenClickDialog runs first; after
 * it, a link navigates the document's browser, and DomState updates check boxes and radio buttons
 * before a submit control sends its form. SubmitForm reads the form's action and method, builds
 * the body with DomState::SubmitBody in the document's code page and hands it to the browser,
 * either as a POST body or as a GET query.
 */
#include "ElementClick.h"

#include "DomState.h"
#include "HtmlDocument.h"
#include "StandInBrowser.h"
#include "StandInDialogs.h"

namespace {

const wchar_t kFormContentType[] = L"Content-Type: application/x-www-form-urlencoded\r\n";

// A button with no type or with type submit submits, as do inputs of type submit and image; reset
// and plain buttons don't.
bool IsSubmitControl(const DomState& dom, size_t index) {
    const HtmlElement& element = dom.Element(index);
    if (element.tag == L"button") {
        const std::wstring type = LowerCase(element.Attribute(L"type"));
        return type.empty() || type == L"submit";
    }
    if (element.tag != L"input") return false;
    const std::wstring type = dom.InputType(index);
    return type == L"submit" || type == L"image";
}

}  // namespace

HRESULT ClickElement(HtmlDocument& document, size_t index) {
    OpenClickDialog(document, index);
    DomState& dom = document.Dom();
    const HtmlElement& element = dom.Element(index);
    if (element.tag == L"a" || element.tag == L"area") {
        bool hasHref = false;
        const std::wstring href = element.Attribute(L"href", &hasHref);
        StandInBrowser* browser = document.Browser();
        if (!hasHref || !browser) return S_OK;
        return browser->Go(document.AbsoluteUrl(href), std::string(), std::wstring(), false);
    }
    if (element.tag == L"input") {
        const std::wstring type = dom.InputType(index);
        if (type == L"checkbox") dom.SetChecked(index, !dom.Checked(index));
        else if (type == L"radio") dom.SetChecked(index, true);
    }
    // A submit control outside any form (form -1), or a disabled one, gets only the click;
    // otherwise its own index goes along, so SubmitBody counts it as the submitter.
    if (IsSubmitControl(dom, index) && element.form >= 0) {
        bool disabled = false;
        element.Attribute(L"disabled", &disabled);
        if (!disabled) return SubmitForm(document, static_cast<size_t>(element.form), &index);
    }
    return S_OK;
}

HRESULT SubmitForm(HtmlDocument& document, size_t form, const size_t* submitter) {
    StandInBrowser* browser = document.Browser();
    if (!browser) return S_OK;
    const DomState& dom = document.Dom();
    const HtmlElement& element = dom.Element(form);
    std::wstring action = document.AbsoluteUrl(element.Attribute(L"action"));
    std::string body = dom.SubmitBody(form, submitter, document.CodePage());
    if (LowerCase(element.Attribute(L"method")) == L"post")
        return browser->Go(action, std::move(body), kFormContentType, true);
    // GET: the values replace the action's query.
    action = action.substr(0, action.find_first_of(L"?#"));
    // The action is cut at the first '?' or '#', so its query and fragment are dropped, and npos
    // keeps it whole. After FormEncode the body holds only ASCII, so widening it byte by byte
    // keeps it intact.
    return browser->Go(action + L"?" + std::wstring(body.begin(), body.end()), std::string(), std::wstring(), false);
}
