// The other process of the login tests: a credential manager made by class id (CorvCli.dll as the
// prefix registers it), in the same user's session. Each verb writes its answers into the result
// file RESULT ("name value" lines):
//   create RESULT                           only makes the object: hr
//   resume RESULT                           Resume: handle
//   login USER PASSWORD RESULT              SSOLogin: handle, error
//   readsite HANDLE KEY RESULT              SSOGetSiteHandle and SSOGetPassword: site, password, error
//   logout HANDLE RESULT                    SSOLogOut: error
//   lockout USER WRONG RIGHT RESULT         five wrong logins, then the right one until the lockout
//                                           ends: errors, locked (the right login's error at once),
//                                           waited (ms until it worked), handle
//   hold READY                              makes the object, signals READY, then waits until killed
//   createdb USER PASSWORD READY RESULT     makes the object, signals READY, then SSOCreateDB: hr
//   writemaster USER PASSWORD OTHERUSER OTHERPASSWORD READY
//                                           logs in, signals READY, then changes the master login
//                                           to the other one and back, until killed
#include <windows.h>
#include <objbase.h>

#include <atlbase.h>

#include <string>

#include "CorvCli.h"
#include "LoginTestData.h"

namespace {

using logintest::ResultFile;

long Login(IEFS* efs, const char* user, const char* password, SSOERRORCODE* error) {
    long handle = 0;
    efs->SSOLogin(CComBSTR(user), CComBSTR(password), &handle);
    efs->LastError(error);
    return handle;
}

int Run(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    CComPtr<IEFS> efs;
    const HRESULT created = efs.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_INPROC_SERVER);
    if (verb == "create" && argc == 3) {
        ResultFile(argv[2]).Put("hr", static_cast<long long>(static_cast<unsigned long>(created)));
        return 0;
    }
    if (FAILED(created)) return 2;
    SSOERRORCODE error = SSOERR_OK;

    if (verb == "resume" && argc == 3) {
        ResultFile result(argv[2]);
        long handle = 0;
        efs->Resume(CComBSTR(L""), &handle);
        result.Put("handle", handle);
        return 0;
    }
    if (verb == "login" && argc == 5) {
        ResultFile result(argv[4]);
        result.Put("handle", Login(efs, argv[2], argv[3], &error));
        result.Put("error", static_cast<long long>(static_cast<unsigned long>(error)));
        return 0;
    }
    if (verb == "readsite" && argc == 5) {
        ResultFile result(argv[4]);
        const long session = atol(argv[2]);
        long site = 0;
        efs->SSOGetSiteHandle(session, CComBSTR(argv[3]), &site);
        CComBSTR password;
        efs->SSOGetPassword(session, site, &password);
        efs->LastError(&error);
        result.Put("site", site);
        result.Put("password", password.m_str ? std::string(CStringA(password.m_str).GetString()) : "(null)");
        result.Put("error", static_cast<long long>(static_cast<unsigned long>(error)));
        return 0;
    }
    if (verb == "logout" && argc == 4) {
        ResultFile result(argv[3]);
        efs->SSOLogOut(atol(argv[2]));
        efs->LastError(&error);
        result.Put("error", static_cast<long long>(static_cast<unsigned long>(error)));
        return 0;
    }
    if (verb == "lockout" && argc == 6) {
        ResultFile result(argv[5]);
        std::string errors;
        for (int i = 0; i < 5; ++i) {
            Login(efs, argv[2], argv[3], &error);
            errors += std::to_string(static_cast<unsigned long>(error)) + ",";
        }
        result.Put("errors", errors);
        const DWORD start = GetTickCount();
        long handle = Login(efs, argv[2], argv[4], &error);
        result.Put("locked", static_cast<long long>(static_cast<unsigned long>(error)));
        while (handle == 0 && error == SSOERR_TOO_MANY_FAILED_LOGINS && GetTickCount() - start < 10000) {
            Sleep(100);
            handle = Login(efs, argv[2], argv[4], &error);
        }
        result.Put("waited", static_cast<long long>(GetTickCount() - start));
        result.Put("handle", handle);
        result.Put("error", static_cast<long long>(static_cast<unsigned long>(error)));
        return 0;
    }
    if (verb == "hold" && argc == 3) {
        HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
        if (!ready) return 3;
        SetEvent(ready);
        Sleep(INFINITE);
    }
    if (verb == "createdb" && argc == 6) {
        HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
        if (!ready) return 3;
        SetEvent(ready);
        const HRESULT hr = efs->SSOCreateDB(CComBSTR(argv[2]), CComBSTR(argv[3]), nullptr);
        ResultFile(argv[5]).Put("hr", static_cast<long long>(static_cast<unsigned long>(hr)));
        return 0;
    }
    if (verb == "writemaster" && argc == 7) {
        HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[6]);
        if (!ready) return 3;
        CComBSTR users[2] = {CComBSTR(argv[2]), CComBSTR(argv[4])};
        CComBSTR passwords[2] = {CComBSTR(argv[3]), CComBSTR(argv[5])};
        long handle = 0;
        if (efs->SSOLogin(users[0], passwords[0], &handle) != S_OK || handle == 0) return 4;
        SetEvent(ready);
        for (int next = 1;; next = 1 - next) {
            efs->SSOWriteMaster(users[next], passwords[next], passwords[next], nullptr, nullptr, &handle);
            if (handle == 0) return 5;
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    int code = Run(argc, argv);
    CoUninitialize();
    return code;
}
