// The stand-in browser's class id ("InternetExplorer.Application" points here once the program
// has registered itself with -RegServer) and the published ids that MinGW's libraries lack.
#pragma once

#include <windows.h>

extern "C" const GUID CLSID_IEStandIn;     // {D698842A-E5B4-4F25-BDCC-CD24CF9471FA}
extern "C" const GUID kMshtmlLibId;        // MSHTML's type library, version 4.0
extern "C" const GUID kHtmlDocumentClsid;  // CLSID_HTMLDocument
extern "C" const GUID kContainerDispatchService;  // SID_SContainerDispatch: a page's document
extern "C" const GUID kConfirmObjectSafety;  // GUID_CUSTOM_CONFIRMOBJECTSAFETY (a host's custom policy)
#define IESTANDIN_CLSID_TEXT L"{D698842A-E5B4-4F25-BDCC-CD24CF9471FA}"
