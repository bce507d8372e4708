// Filling the forms of a document from form-fill entries, through the document's object model.
#pragma once

#include <windows.h>
#include <mshtml.h>

#include <vector>

#include "FormFillArgs.h"

// The result of a form fill: 0, or this when the forms collection cannot be read.
const long kFormsUnreadable = -102;

// Walks every form and its elements in index order: text and password inputs get an entry's
// value; check boxes and radio buttons are checked by a matching value (check boxes also by
// IsCheckWord); a list selects the first option whose value or text matches (none when none
// does); a text area gets the value. Later entries act after earlier ones; nothing is
// unchecked. An element whose calls fail is passed over.
long FillForms(IHTMLDocument2* pDoc, const std::vector<FormFillEntry>& entries);
