// The class id of our WebBrowser stand-in. Under Wine the prefix names it as CLSID_WebBrowser's
// TreatAs class, so a container that creates the WebBrowser control gets this object instead.
#pragma once

#include <windows.h>

// {5C1E3D7A-8B42-4F19-9D6E-2A7C0B9F4E61}
static const CLSID CLSID_CorvWebBrowserStandIn = {
    0x5c1e3d7a, 0x8b42, 0x4f19, {0x9d, 0x6e, 0x2a, 0x7c, 0x0b, 0x9f, 0x4e, 0x61}};
#define CORV_WEBBROWSER_STANDIN_CLSID_TEXT L"{5C1E3D7A-8B42-4F19-9D6E-2A7C0B9F4E61}"
// The WebBrowser control's own class id.
#define CORV_CLSID_WEBBROWSER_TEXT L"{8856F961-340A-11D0-A96B-00C04FD705A2}"
