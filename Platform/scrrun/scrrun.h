// The Scripting Runtime's dictionary interface (scrrun.dll, "Scripting.Dictionary"), which
// MinGW's headers do not declare. The method order is the interface's published one; the values
// are its published interface id.
#pragma once

#include <windows.h>
#include <oaidl.h>

typedef enum CompareMethod {
    BinaryCompare = 0,
    TextCompare = 1,
    DatabaseCompare = 2
} CompareMethod;

struct IDictionary : public IDispatch {
    // DISPID 0: the item of a key; a put of a key that the dictionary lacks adds it.
    STDMETHOD(putref_Item)(VARIANT* Key, VARIANT* pRetItem) = 0;
    STDMETHOD(put_Item)(VARIANT* Key, VARIANT* pRetItem) = 0;
    STDMETHOD(get_Item)(VARIANT* Key, VARIANT* pRetItem) = 0;
    STDMETHOD(Add)(VARIANT* Key, VARIANT* Item) = 0;
    STDMETHOD(get_Count)(long* pCount) = 0;
    STDMETHOD(Exists)(VARIANT* Key, VARIANT_BOOL* pExists) = 0;
    // A VT_ARRAY | VT_VARIANT of the items (Items) or keys (Keys), in the order they were added.
    STDMETHOD(Items)(VARIANT* pItemsArray) = 0;
    STDMETHOD(put_Key)(VARIANT* Key, VARIANT* rhs) = 0;
    STDMETHOD(Keys)(VARIANT* pKeysArray) = 0;
    STDMETHOD(Remove)(VARIANT* Key) = 0;
    STDMETHOD(RemoveAll)() = 0;
    STDMETHOD(put_CompareMode)(CompareMethod pcomp) = 0;
    STDMETHOD(get_CompareMode)(CompareMethod* pcomp) = 0;
    STDMETHOD(_NewEnum)(IUnknown** ppunk) = 0;
    STDMETHOD(get_HashVal)(VARIANT* Key, VARIANT* HashVal) = 0;
};

__CRT_UUID_DECL(IDictionary, 0x42c642c1, 0x97e1, 0x11cf, 0x97, 0x8f, 0x00, 0xa0, 0x24, 0x63, 0xe0, 0x6f)
