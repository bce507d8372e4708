// The plain recorders load no page, and link no HTTP code (they start as fast as they can).
#include "RecorderPageLoad.h"

bool LoadPage(const wchar_t*, int*) { return false; }
