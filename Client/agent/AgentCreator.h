// How CorvUser's class factories make an agent: allocation and construction (which creates the
// agent's CorvCli object) either succeed or give E_OUTOFMEMORY, whatever went wrong, and leave
// nothing behind; the new agent is then asked for the caller's interface, whose failure destroys
// it and is returned as it is. Agents are never aggregated.
#pragma once

#include <atlbase.h>
#include <atlcom.h>

template <class T>
class CAgentCreator {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (pv) return CLASS_E_NOAGGREGATION;
        ATL::CComObject<T>* object = nullptr;
        if (FAILED(ATL::CComObject<T>::CreateInstance(&object))) return E_OUTOFMEMORY;
        object->AddRef();
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
};

// In an agent class, after its CComCoClass base: the class factory creates it by the rule above.
#define DECLARE_AGENT_CREATOR(x) typedef CAgentCreator<x> _CreatorClass;
