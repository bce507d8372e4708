// The page load of FetchRecorder.exe: a GET through the client's own HTTP helper.
#include "RecorderPageLoad.h"

#include "HttpHelpers.h"

bool LoadPage(const wchar_t* url, int* status) {
    CStringA page;
    *status = 0;
    HTTPGetText(CStringA(url), "", "", &page, status);
    return true;
}
