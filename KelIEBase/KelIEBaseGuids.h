/* The fixed GUIDs of KelIEBase's COM server: its type library, application id, classes and
   interfaces. Playback scripts create NetIEEmulator by ProgID; the ids never change once released.

   Read by widl (KelIEBase.idl) and by C and C++ code, which gets the text form with
   KELIEBASE_GUID_TEXT (L"{...}"). Each GUID is written bare, in upper case, with every group
   beginning with a digit, so that the C preprocessor never takes a group for a macro name. */
#ifndef KELIEBASE_GUIDS_H
#define KELIEBASE_GUIDS_H

/* The type library KelIEBaseLib. */
#define KELIEBASE_LIBID 518D98F4-0E2C-445E-9E61-8D7572ACDD11
/* The application id (registry script 101). */
#define KELIEBASE_APPID 9A1CFAE4-3B05-44A5-998F-0F79222264E4
/* The class of the merged proxy/stub (both lines name the same GUID). */
#define KELIEBASE_PSFACTORY 03A9AAA4-1C60-4F47-9EBA-875758AC3E15
#define KELIEBASE_PSFACTORY_INIT {0x03A9AAA4, 0x1C60, 0x4F47, {0x9E, 0xBA, 0x87, 0x57, 0x58, 0xAC, 0x3E, 0x15}}

/* The browser automation object. */
#define KELIEBASE_CLSID_NetIEEmulator 2F64EC62-7EFA-474E-9DC5-2C436652F5A2
#define KELIEBASE_IID_INetIEEmulator 38415633-398B-4F79-8A45-174F947DDD0A

/* The browser proxy and the event sink: declared, never registered nor created through COM. */
#define KELIEBASE_CLSID_WB2Proxy 066BC782-5B0A-4448-976C-3BAB1D2632D1
#define KELIEBASE_IID_IWB2Proxy 492B84FB-51A0-4781-8C1C-2F7BE91CB664
#define KELIEBASE_CLSID_BrowserEventSink 1930DA2D-5E79-44FA-8E61-0C8D25487763
#define KELIEBASE_IID_IBrowserEventSink 6D0F6E4C-2B8A-4E1C-9B4F-3A5D7C9E1F20

/* The page buffer and the cursor of playback scripts' text editing. */
#define KELIEBASE_CLSID_SCPage 459EBE96-4AA7-4ABF-9A62-3EEEEB18E680
#define KELIEBASE_IID_ISCPage 116174BA-9762-479A-8956-7DB9477DA03C
#define KELIEBASE_CLSID_SCCursor 67FD0A82-96C4-4D5D-8653-818A3DFE9707
#define KELIEBASE_IID_ISCCursor 9926F595-2E78-4A2C-8CBD-4387405838D3

#ifndef __WIDL__
#define KELIEBASE_GUID_TEXT_(g) L"{" #g L"}"
#define KELIEBASE_GUID_TEXT(g) KELIEBASE_GUID_TEXT_(g)
#endif

#endif
