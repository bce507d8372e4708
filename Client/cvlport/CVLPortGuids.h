/* The fixed GUIDs of CVLPort: its type library, its application id and the browser object's
   class and (empty) interface. Read by widl (CVLPort.idl) and by C++, which gets the text form
   with CVLPORT_GUID_TEXT (L"{...}"). Each GUID is written bare, in upper case, each group
   beginning with a digit. */
#ifndef CVLPORT_GUIDS_H
#define CVLPORT_GUIDS_H

#define CVLPORT_LIBID 3F0B6D2E-5A71-4C83-9E4D-71B2C6A0F915
#define CVLPORT_APPID 6D2A9F40-1C3B-4E57-8A06-94D3B7E2C581
#define CVLPORT_CLSID_WebOCHandler 1E7C4B92-0D5A-4F36-B8E1-5A90C3D7F24B
#define CVLPORT_IID_IWebOCHandler 0A4E6C18-7B23-4D95-9F70-C2E81B5D6A37

#define CVLPORT_GUID_TEXT2(x) L"{" #x L"}"
#define CVLPORT_GUID_TEXT(x) CVLPORT_GUID_TEXT2(x)

#endif
