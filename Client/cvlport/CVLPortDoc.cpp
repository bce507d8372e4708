/*
 * Lets the document template create the document at run time.
 */
#include "CVLPortDoc.h"

IMPLEMENT_DYNCREATE(CCVLPortDoc, CDocument)
