// The registered classes (the script object's members too) as pages and scripts see them: each member's DISPID and vtable slot in
// the type library, the safety options, the class information, and calls through IDispatch
// with their optional arguments left out.
#include <gtest/gtest.h>

#include <objsafe.h>

#include <map>

#include "ServicesTestSupport.h"

namespace {

using namespace servicestest;

// One expected member of a registered interface: its name, whether it is a method, property get or
// property put, its DISPID, and its slot counted in pointer-sized vtable entries.
struct Member {
    const wchar_t* name;
    INVOKEKIND kind;
    MEMBERID dispid;
    int slot;
};

// name+kind -> (DISPID, slot) of the interface's type information.
std::map<std::wstring, std::pair<MEMBERID, int>> MembersOf(IDispatch* object) {
    // Keys are the member name, with "=" appended for a property put, so a get and a put sharing
    // one name and DISPID stay as two entries.
    std::map<std::wstring, std::pair<MEMBERID, int>> members;
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(S_OK, object->GetTypeInfo(0, 0, &info));
    if (!info) return members;
    // A dual interface's dispatch description leads to its vtable description.
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> vtable;
    // With index -1, a dual interface's dispatch type info hands back its vtable interface, whose
    // FUNCDESCs carry real vtable offsets; if either call fails, the dispatch description is
    // walked unchanged.
    if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &vtable))) info = vtable;
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    // A null attr from a failed GetTypeAttr skips the loop, so the map comes back empty and the
    // count check in ExpectMembers fails.
    for (UINT i = 0; attr && i < attr->cFuncs; ++i) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(i, &func))) continue;
        CComBSTR name;
        info->GetDocumentation(func->memid, &name, nullptr, nullptr, nullptr);
        const std::wstring key = std::wstring(name.m_str) + (func->invkind == INVOKE_PROPERTYPUT ? L"=" : L"");
        // oVft is a byte offset, so dividing by the pointer size gives the slot; on a 64-bit build
        // an offset of 56 is 56 / 8 = 7, the first slot after IUnknown's three and IDispatch's
        // four methods.
        members[key] = {func->memid, static_cast<int>(func->oVft / sizeof(void*))};
        info->ReleaseFuncDesc(func);
    }
    if (attr) info->ReleaseTypeAttr(attr);
    return members;
}

void ExpectMembers(IDispatch* object, const std::vector<Member>& expected) {
    auto members = MembersOf(object);
    // Comparing counts catches members present in the type information but absent from the
    // expected list, which the per-member loop below cannot see.
    EXPECT_EQ(expected.size(), members.size());
    for (const Member& m : expected) {
        const std::wstring key = std::wstring(m.name) + (m.kind == INVOKE_PROPERTYPUT ? L"=" : L"");
        // ASSERT_TRUE returns only from this helper, so a missing member stops the remaining
        // checks here while the calling test carries on.
        ASSERT_TRUE(members.count(key)) << Utf8(key);
        EXPECT_EQ(m.dispid, members[key].first) << Utf8(key);
        EXPECT_EQ(m.slot, members[key].second) << Utf8(key);
    }
}

class RegisteredClasses : public ExportDirTest {};

// DISPIDs and slots are fixed numbers a caller may have compiled against, so any reordering or
// renumbering of an interface fails here.
TEST_F(RegisteredClasses, EveryMemberHasItsDispidAndSlot) {
    CComPtr<IDispatch> request, directory;
    ASSERT_EQ(S_OK, request.CoCreateInstance(L"RzMgr.Request"));
    ASSERT_EQ(S_OK, directory.CoCreateInstance(L"CorvCli.ExportDirectory"));
    const INVOKEKIND m = INVOKE_FUNC;
    ExpectMembers(request, {{L"EnqueueRequest", m, 1, 7}, {L"EnqueueTextRequest", m, 2, 8},
                            {L"RequestContent", m, 3, 9}, {L"RequestComplete", m, 4, 10},
                            {L"LogRequestOpen", m, 5, 11}, {L"LogRequestWrite", m, 6, 12},
                            {L"LogRequestClose", m, 7, 13}, {L"UploadFile", m, 8, 14},
                            {L"LogRequestWriteTranComment", m, 0x62, 15}, {L"LogRequestCloseEncrypt", m, 0x63, 16}});
    ExpectMembers(directory, {{L"ListFiles", m, 1, 7}, {L"FileInfo", m, 2, 8}, {L"OpenFile", m, 3, 9},
                              {L"OpenEncryptedFile", m, 4, 10}, {L"CopyFile", m, 5, 11}, {L"RenameFile", m, 6, 12},
                              {L"DeleteFile", m, 7, 13}, {L"UploadFile", m, 8, 14}});
    ASSERT_TRUE(WriteFile(Path("f.txt"), "x"));
    CComPtr<IExportDirectory> typed;
    ASSERT_EQ(S_OK, directory.QueryInterface(&typed));
    CComPtr<IDispatch> file;
    // The file object is reached only through OpenFile, so its members are checked on an instance
    // opened for reading.
    ASSERT_EQ(S_OK, typed->OpenFile(CComBSTR(L"f.txt"), ACCESS_READ, &file));
    // ConversionMode appears twice with DISPID 1: the get takes slot 7 and the put slot 8.
    ExpectMembers(file, {{L"ConversionMode", INVOKE_PROPERTYGET, 1, 7}, {L"ConversionMode", INVOKE_PROPERTYPUT, 1, 8},
                         {L"SetFilePointer", m, 0xa, 9}, {L"Read", m, 0xb, 10}, {L"Write", m, 0xc, 11},
                         {L"Close", m, 0xd, 12}, {L"ReadBOM", m, 0xe, 13}, {L"WriteUnicodeBOM", m, 0xf, 14},
                         {L"WriteUTF8BOM", m, 0x10, 15}});
    // The script object, by either ProgID, with the safety options of a scriptable object.
    for (const wchar_t* progId : {L"CorvCli.Velora", L"KelSSO.SSOScript.1"}) {
        CComPtr<IDispatch> script;
        ASSERT_EQ(S_OK, script.CoCreateInstance(progId)) << Utf8(progId);
        ExpectMembers(script, {{L"ObtainSSOObject", m, 1, 7}, {L"PlaybackByUser", m, 2, 8}, {L"SSOInit", m, 3, 9},
                               {L"AddParameter", m, 4, 10}, {L"ClearParameters", m, 5, 11}, {L"GetVersion", m, 6, 12},
                               {L"SetLumenMode", m, 7, 13}, {L"DeleteNrXmlFiles", m, 8, 14},
                               {L"DeleteZEPTempFiles", m, 9, 15}, {L"ValidateDiaryProgram", m, 0xa, 16},
                               {L"UpdateFromServer", m, 0xb, 17}});
        CComQIPtr<IObjectSafety> safety(script);
        ASSERT_TRUE(safety);
        DWORD supported = 0, enabled = 0;
        EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
        // Only the supported options are compared; the enabled mask is read but left unchecked.
        EXPECT_EQ(static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA), supported);
    }
}

TEST_F(RegisteredClasses, SafetyClassInformationAndProgIds) {
    // Each class is created by its version-independent ProgID and by its ".1" form, and each must
    // expose IObjectSafety, IProvideClassInfo and ISupportErrorInfo.
    for (const wchar_t* progId : {L"CorvCli.Export", L"CorvCli.Export.1", L"RzMgr.Request", L"RzMgr.Request.1",
                                  L"CorvCli.ExportDirectory", L"CorvCli.ExportDirectory.1"}) {
        CComPtr<IUnknown> object;
        ASSERT_EQ(S_OK, object.CoCreateInstance(progId)) << Utf8(progId);
        CComQIPtr<IObjectSafety> safety(object);
        ASSERT_TRUE(safety);
        DWORD supported = 0, enabled = 0;
        EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
        EXPECT_EQ(static_cast<DWORD>(INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA), supported);
        CComQIPtr<IProvideClassInfo> classInfo(object);
        ASSERT_TRUE(classInfo);
        CComPtr<ITypeInfo> coclass;
        EXPECT_EQ(S_OK, classInfo->GetClassInfo(&coclass));
        CComQIPtr<ISupportErrorInfo> errors(object);
        ASSERT_TRUE(errors);
    }
    CComPtr<IUnknown> priv;
    CComPtr<IUnknown> request;
    ASSERT_EQ(S_OK, request.CoCreateInstance(L"CorvCli.Export"));
    // CorvCli.Export must also answer QueryInterface for IID_IRequestPriv.
    EXPECT_EQ(S_OK, request->QueryInterface(IID_IRequestPriv, reinterpret_cast<void**>(&priv)));
}

TEST_F(RegisteredClasses, OptionalArgumentsMayBeLeftOut) {
    ASSERT_TRUE(WriteFile(Path("DOVOPT.al3"), "read me"));
    CComPtr<IDispatch> directory;
    ASSERT_EQ(S_OK, directory.CoCreateInstance(L"CorvCli.ExportDirectory"));
    // OpenFile with the name only: the mode is ACCESS_READ.
    CComVariant name(L"DOVOPT.al3"), result;
    // DISPPARAMS fields are arguments, named-argument DISPIDs, argument count and named-argument
    // count, so this passes one positional argument.
    DISPPARAMS one = {&name, nullptr, 1, 0};
    // DISPID 3 is OpenFile in the directory table above; leaving out the mode argument must still
    // succeed.
    ASSERT_EQ(S_OK, directory->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &one, &result, nullptr, nullptr));
    ASSERT_EQ(VT_DISPATCH, result.vt);
    CComPtr<ICorvFile> file;
    ASSERT_EQ(S_OK, result.pdispVal->QueryInterface(IID_ICorvFile, reinterpret_cast<void**>(&file)));
    CComBSTR bytes;
    EXPECT_EQ(S_OK, file->Read(-1, &bytes));
    // A write on the file opened without a mode is refused with access denied, which shows the
    // mode defaulted to read-only.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), file->Write(CComBSTR(L"x")));
    file->Close();
    // ListFiles without a mask.
    CComVariant files;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // DISPID 1 is ListFiles; called with no arguments it must still return a SAFEARRAY of
    // VARIANTs.
    EXPECT_EQ(S_OK, directory->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &files, nullptr, nullptr));
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, files.vt);
    // EnqueueRequest with the file only.
    CComPtr<IDispatch> request;
    ASSERT_EQ(S_OK, request.CoCreateInstance(L"CorvCli.Export"));
    CComVariant path(Path("DOVOPT.al3").c_str()), key;
    // Despite the variable name, no named arguments are passed: the single path goes in
    // positionally.
    DISPPARAMS named = {&path, nullptr, 1, 0};
    // DISPID 1 is EnqueueRequest, as in the RzMgr.Request table, invoked here through the
    // CorvCli.Export ProgID with only the file path given.
    EXPECT_EQ(S_OK, request->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &named, &key, nullptr, nullptr));
    EXPECT_EQ(VT_BSTR, key.vt);
    // Besides returning a BSTR, the key must be exactly 44 characters long.
    EXPECT_EQ(44u, SysStringLen(key.bstrVal));
    TakeBrowserRecord();
}

}  // namespace
