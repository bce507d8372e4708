// What a click on an element of a shown page does: a link navigates its browser, a submit
// control sends its form, a check box toggles and a radio button is checked.
#pragma once

#include <windows.h>

class HtmlDocument;

HRESULT ClickElement(HtmlDocument& document, size_t index);

// Sends the form's current values to its action by its method (GET: as the query; POST: as an
// urlencoded body), as the browser of the document; submitter is the clicked control, if any.
HRESULT SubmitForm(HtmlDocument& document, size_t form, const size_t* submitter);
