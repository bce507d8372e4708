// Configuration, logging and program paths shared by every Corvanelink module.
//
// All settings live in one key, "Software\DOV Services\Corvanelink", under HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE. CCorvReg opens that key; the hive-rule accessors read a value from one or
// both hives; the RzUtilsGet/RzUtilsSet accessors apply each value's default, limits and cache.
// Strings are 8-bit in the system code page. Registry results are Win32 codes (0 = success).
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "CorvCliApi.h"

// The configuration key, relative to either hive.
#define CORV_REG_KEY "Software\\DOV Services\\Corvanelink"

// Which hives a read consults. Any other value acts as CORVREG_USER_THEN_MACHINE.
enum CORVREGOPTION {
    CORVREG_USER_THEN_MACHINE = 0,  // the first successful read wins, even an empty string
    CORVREG_MACHINE_ONLY = 1,
    CORVREG_USER_ONLY = 2,
};

// The persisted automatic-update state ("KelUpdateState").
enum AUTOUPDSTATE {
    AUTOUPD_NONE = 0,  // the value is deleted
    AUTOUPD_DISABLED = 1,
    AUTOUPD_POSTPONED = 2,  // until "LaterDate"
};

// A log level word: bits 28-29 the severity (0 error ... 3 most detailed), bits 0-27 categories.
typedef unsigned long CorvLogLevel;

// The configuration key under one root. Closed (no key, empty path) or open (a key handle and
// the path it was opened under). The value operations open the configuration key themselves
// when no key is open.
class CORVCLI_API CCorvReg {
public:
    CCorvReg();
    explicit CCorvReg(HKEY hRoot);
    ~CCorvReg();
    CCorvReg(const CCorvReg&) = delete;
    CCorvReg& operator=(const CCorvReg&) = delete;

    long Close();
    void SetRoot(HKEY hRoot);
    long OpenExisting(const char* pszPath, unsigned long samDesired);
    long OpenForWrite(const char* pszPath);

    long GetDWORDValue(const char* pszName, unsigned long* pdwValue);
    long GetStringValue(const char* pszName, CStringA* pstrValue);
    long SetDWORDValue(const char* pszName, unsigned long dwValue);
    long SetStringValue(const char* pszName, const char* pszValue, unsigned long dwType = REG_SZ);
    long DeleteValue(const char* pszName);

private:
    // The open key, kept as ATL's registry-key class keeps it.
    HKEY m_hKey;
    REGSAM m_samWOW64;  // always 0: the 32-bit view Windows gives this process
    void* m_pTM;        // always null: no transacted registry calls
    HKEY m_hRoot;
    CStringA m_strPath;
};

// Hive-rule accessors.
CORVCLI_API long GetCorvRegStringValue(const char* pszName, CStringA* pstrValue, CORVREGOPTION option);
CORVCLI_API unsigned long GetCorvRegDWORDValue(const char* pszName, CORVREGOPTION option);
CORVCLI_API void SetCorvRegDWORDValue(const char* pszName, unsigned long dwValue, bool bMachine);

// The hive a setter writes to: the machine when asked for and writable, else the user.
HKEY CorvWriteHive(bool bMachine, bool bCanWriteMachine);

// Configuration getters.
CORVCLI_API char RzUtilsGetDOVProductCode();
CORVCLI_API char RzUtilsGetClientType();
CORVCLI_API bool RzUtilsGetIs98();
CORVCLI_API bool RzUtilsUseIEForVelora();
CORVCLI_API char RzUtilsGetSSOOption();
CORVCLI_API unsigned long RzUtilsGetTimeoutMinutes(CORVREGOPTION option);
CORVCLI_API unsigned long RzUtilsGetFailedLoginLockoutSeconds();
CORVCLI_API unsigned long RzUtilsGetInactiveDaysLockout();
CORVCLI_API unsigned long RzUtilsGetKWServerPort();
CORVCLI_API unsigned long RzUtilsGetLogOption();
CORVCLI_API long RzUtilsGetLogFile(CStringA* pstrLogFile);
CORVCLI_API bool RzUtilsGetDoAutoUpdate(CORVREGOPTION option);
CORVCLI_API long RzUtilsGetCORVMachineFlags(CStringA* pstrFlags);
CORVCLI_API long RzUtilsGetCORVUserFlags(CStringA* pstrFlags);
CORVCLI_API long RzUtilsGetUserEmailAddress(CStringA* pstrAddress);
CORVCLI_API long RzUtilsGetCorvServerURL(CStringA* pstrURL);
CORVCLI_API long RzUtilsGetCorvManagementURL(CStringA* pstrURL);
CORVCLI_API long RzUtilsGetUpdateServer(CStringA* pstrURL);
CORVCLI_API void RzUtilsGetCorvAppDataDir(CStringA* pstrDir);
CORVCLI_API void RzUtilsGetExportDir(CStringA* pstrDir, bool bExpand);
CORVCLI_API void RzUtilsGetInstallDir(CStringA* pstrDir);
CORVCLI_API void RzUtilsGetLaunchCommand(CStringA* pstrCommand);
CORVCLI_API void RzUtilsGetInstalledVersion(CStringA* pstrVersion, bool bFileVersion);
unsigned long RzUtilsGetUpdateState();
bool RzUtilsGetDiaryOnFlag();
CORVCLI_API bool RzUtilsIsTestFlagSet(unsigned long dwMask);
void RzUtilsGetAppDataDir(CStringA* pstrDir);

// Forgets the cached export directory (and the product code it was chosen by), so that the next
// RzUtilsGetExportDir reads the registry again. For a process that has changed "ExportDir".
CORVCLI_API void RzUtilsRefreshExportDir();

// Configuration setters. Each opens or creates the key itself and reports nothing.
CORVCLI_API void RzUtilsSetUpdateState(AUTOUPDSTATE state);
CORVCLI_API void RzUtilsSetDiaryOnFlag(bool bOn, bool bMachine);
CORVCLI_API void RzUtilsSetDiaryProgram(const char* pszProgram, bool bMachine);
CORVCLI_API void RzUtilsSetLaterDate(const char* pszDate);
CORVCLI_API void RzUtilsSetCORVMachineFlags(CStringA strFlags);
CORVCLI_API void RzUtilsSetCORVUserFlags(CStringA strFlags);
CORVCLI_API void RzUtilsSetUserEmailAddress(CStringA strAddress);
CORVCLI_API void RzUtilsSetUserRole(const char* pszRole);

// Product, URL and writability helpers.
CORVCLI_API const char* ProdCodeToProdName(char chProduct);
CORVCLI_API void VerifyProtocolHTTP(CStringA* pstrURL);
CORVCLI_API void VerifyProtocolHTTPS(CStringA* pstrURL);
CORVCLI_API bool UserCanWriteHKLM();
CORVCLI_API bool UserCanWriteInstallDir();

// The client log.
CORVCLI_API void RzUtilsStartLogging(const char* pszLogFile);
CORVCLI_API void RzUtilsLog(CorvLogLevel level, const char* pszFormat, ...)
    __attribute__((format(ms_printf, 2, 3)));
CORVCLI_API unsigned long RzUtilsLogError(unsigned long dwError, CorvLogLevel level, const char* pszFormat, ...)
    __attribute__((format(ms_printf, 3, 4)));
CORVCLI_API void RzUtilsFormatErrorMsg(unsigned long dwError, CStringA* pstrMessage);
CORVCLI_API void LogPerf(const char* pszText);
CORVCLI_API bool IsLoggingEnabledA();
CORVCLI_API extern CStringA s_strLogFile;

// Program paths. The texts belong to the library; callers copy them.
CORVCLI_API const char* GetIEPath();
CORVCLI_API const char* GetWScriptExePath();

// Opens the URL in the user's browser: from Windows Vista on as a "microsoft-edge:" link through
// the shell, then through Internet Explorer's protected-mode launcher; before Vista, or when
// both fail, by starting Internet Explorer itself. Never shows a message; every attempt is
// logged at the caller's level word under the caller's name (URLs without their query). The
// result is the last attempt's HRESULT.
CORVCLI_API HRESULT BrowseToURL(CorvLogLevel level, const char* pszURL, const char* pszCaller);
