/* The fixed GUIDs of CorvCli's COM server: its type library, its application id and (as they are
   added) its classes and interfaces. CorvUser creates CorvCli's classes by these class ids, so
   they never change once released.

   This header is read by widl (CorvCli.idl: uuid(CORVCLI_LIBID)) and by C and C++ code, which
   gets the text form with CORVCLI_GUID_TEXT (L"{...}"). Write each GUID bare, in upper case, and
   begin each of its five groups with a digit: the C preprocessor then never takes a group for a
   macro name. Class and interface ids reach C++ code through the header that widl generates
   (CLSID_x, IID_x); the text form serves the registry and the tests. */
#ifndef CORVCLI_GUIDS_H
#define CORVCLI_GUIDS_H

/* The type library CorvCliLib. */
#define CORVCLI_LIBID 4A4818C2-8AA4-441D-9CDD-0359DBC796E8
/* The application id (registry script 101). */
#define CORVCLI_APPID 1B81A168-1E31-4D99-968D-171E0BE7B533
/* The class of the merged proxy/stub, which marshals the library's interfaces. rpcrt4 takes it
   as an initializer (PROXY_CLSID_IS): both lines name the same GUID. */
#define CORVCLI_PSFACTORY 9A20347F-08EB-43EB-8EB7-56683DCA8E1C
#define CORVCLI_PSFACTORY_INIT {0x9A20347F, 0x08EB, 0x43EB, {0x8E, 0xB7, 0x56, 0x68, 0x3D, 0xCA, 0x8E, 0x1C}}

/* Classes and their interfaces, one pair of lines per class:
   #define CORVCLI_CLSID_<coclass> ...
   #define CORVCLI_IID_<interface> ... */

/* The credential manager EFS: its public dual interface IEFS and its private IEFSPriv, which
   CorvUser's agent shares. */
#define CORVCLI_CLSID_EFS 48E931CD-00B4-4CB2-9616-782DBDF13A2A
#define CORVCLI_IID_IEFS 5FC2BFFC-6794-4A92-94C8-72B6155BA2C1
#define CORVCLI_IID_IEFSPriv 2A712CDB-13FE-435C-8641-4CAE6102DDE0

/* The request queue Request: its dual interface IRequest and its private IRequestPriv. */
#define CORVCLI_CLSID_Request 83B6B6FE-34BC-45D4-8248-1524BFB38668
#define CORVCLI_IID_IRequest 7E70C7A4-5840-443D-849A-0A543B16B935
#define CORVCLI_IID_IRequestPriv 96924E27-014F-4875-8BEF-00FB5AEE0A06

/* The export directory ExportDirectory and its file objects CorvFile (ICorvFile, and the
   private ICorvFilePriv through which the directory opens them). */
#define CORVCLI_CLSID_ExportDirectory 75A109DB-444A-411C-8DD1-1AC11DC67A3E
#define CORVCLI_IID_IExportDirectory 0EC123DB-4E35-4997-8828-6CB1665820D4
#define CORVCLI_CLSID_CorvFile 4AFD9CC8-4D0E-4383-887D-7D7922409F12
#define CORVCLI_IID_ICorvFile 83807FFA-0EB3-45BF-8067-389AE448CF3A
#define CORVCLI_IID_ICorvFilePriv 8BEE54EC-8EBC-4DEE-945C-5794AEC8E5C6

/* The information object CorvInfo (ICorvInfo), the utility object CorvUtil (ICorvUtil) and the
   desktop-client converter JDXConvert (IJDXConvert). JDXConvert's registration names a type
   library id of its own (CORVCLI_JDXCONVERT_TYPELIB); its interface lives in CorvCliLib. */
#define CORVCLI_CLSID_CorvInfo 504791EC-7DA9-48E1-9B72-9038FBF205F2
#define CORVCLI_IID_ICorvInfo 34F8914A-7702-4F00-8D2E-2AD9E465F9B8
#define CORVCLI_CLSID_CorvUtil 04184981-11E4-45D4-8C8F-4BF097408623
#define CORVCLI_IID_ICorvUtil 098FF91B-8529-4DA1-9313-1508368E0385
#define CORVCLI_CLSID_JDXConvert 4362813C-138B-40FC-92BB-84B17DAAC1F2
#define CORVCLI_IID_IJDXConvert 80F217F9-7510-4A85-82CC-80301AC21E44
#define CORVCLI_JDXCONVERT_TYPELIB 1364542B-6305-4BD5-89EC-2C68F914B181
/* The script object SSOScript (carrier-login playback and the export directory's clean-up) and
   its dual interface ISSOScript. */
#define CORVCLI_CLSID_SSOScript 238C7A75-2932-4B05-8AEB-245CA7BA41A2
#define CORVCLI_IID_ISSOScript 49051248-3474-44A6-8C81-05F8D2DEE374

/* CorvUser, the agent server that runs these classes for callers inside Protected-Mode Internet
   Explorer: its type library CorvUserLib (the file CorvUser.tlb beside the program), its
   application id, and the three agents with their dual interfaces. CorvCli creates the agents by
   these ids; only CorvUser's type library declares the interfaces. */
#define CORVUSER_LIBID 581CD263-311B-46F5-95D6-57E229E3DF53
#define CORVUSER_APPID 89BE1FBA-0B02-4563-85BC-16F073F82DB7
#define CORVUSER_CLSID_SSOAgent 621817EC-9981-4B6D-85AC-111EF5043342
#define CORVUSER_IID_ISSOAgent 2D971FA2-9C7C-44C4-8319-0889F1C33527
#define CORVUSER_CLSID_RequestAgent 399BA673-1126-4C39-9EE8-003FD69F07D7
#define CORVUSER_IID_IRequestAgent 64A43363-43F6-4EEE-9E2D-60B016A065F0
#define CORVUSER_CLSID_ExportDirectoryAgent 56530C63-06F6-4650-89B5-8F237E499CFB
#define CORVUSER_IID_IExportDirectoryAgent 50968DF9-37F6-427A-8752-8A3E6568098B

#ifndef __WIDL__
#define CORVCLI_GUID_TEXT_(g) L"{" #g L"}"
#define CORVCLI_GUID_TEXT(g) CORVCLI_GUID_TEXT_(g)
#endif

#endif
