// Reading a value by the hive rule, and writing one to the hive a setter may use.
#include "CorvRegValues.h"

#include "CatchAtBoundary.h"

// Tries the user hive first and the machine hive only if the user hive gave no value, as the
// option allows. The result is ERROR_PATH_NOT_FOUND when no allowed key opens, else the code of
// the last GetStringValue tried. A user value that failed to read stays the result when the
// machine key cannot be opened.
long GetCorvRegStringValue(const char* pszName, CStringA* pstrValue, CORVREGOPTION option) {
    return CatchAtBoundary<long>("GetCorvRegStringValue", ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE, [&]() -> long {
        if (!pstrValue) return ERROR_INVALID_PARAMETER;
        // Emptied first, so a failed read leaves an empty string and not the caller's old text.
        pstrValue->Empty();
        long rc = ERROR_PATH_NOT_FOUND;
        bool found = false;
        if (option != CORVREG_MACHINE_ONLY) {
            CCorvReg user(HKEY_CURRENT_USER);
            if (user.OpenExisting(CORV_REG_KEY, KEY_READ) == ERROR_SUCCESS) {
                rc = user.GetStringValue(pszName, pstrValue);
                found = rc == ERROR_SUCCESS;
            }
        }
        if (option != CORVREG_USER_ONLY && !found) {
            CCorvReg machine(HKEY_LOCAL_MACHINE);
            if (machine.OpenExisting(CORV_REG_KEY, KEY_READ) == ERROR_SUCCESS) rc = machine.GetStringValue(pszName, pstrValue);
        }
        // Trimmed only on success, so a value of spaces alone comes back empty with ERROR_SUCCESS.
        if (rc == ERROR_SUCCESS) pstrValue->Trim();
        return rc;
    });
}

// The machine read's code is ignored: value is what the last successful read left, or dwInitial.
unsigned long ReadCorvRegDWORD(const char* pszName, CORVREGOPTION option, unsigned long dwInitial) {
    return CatchAtBoundary<unsigned long>("ReadCorvRegDWORD", dwInitial, dwInitial, [&]() -> unsigned long {
        unsigned long value = dwInitial;
        if (!pszName) return value;
        bool found = false;
        if (option != CORVREG_MACHINE_ONLY) {
            CCorvReg user(HKEY_CURRENT_USER);
            if (user.OpenExisting(CORV_REG_KEY, KEY_READ) == ERROR_SUCCESS)
                found = user.GetDWORDValue(pszName, &value) == ERROR_SUCCESS;
        }
        // The user hive wins whenever it has the value, so a machine setting never overrides a
        // user one.
        if (option != CORVREG_USER_ONLY && !found) {
            CCorvReg machine(HKEY_LOCAL_MACHINE);
            if (machine.OpenExisting(CORV_REG_KEY, KEY_READ) == ERROR_SUCCESS) machine.GetDWORDValue(pszName, &value);
        }
        return value;
    });
}

// A stored 0 and an absent value both give 0.
unsigned long GetCorvRegDWORDValue(const char* pszName, CORVREGOPTION option) {
    return ReadCorvRegDWORD(pszName, option, 0);
}

// HKEY_LOCAL_MACHINE only when it is both asked for and writable; for example (true, false) gives
// HKEY_CURRENT_USER.
HKEY CorvWriteHive(bool bMachine, bool bCanWriteMachine) {
    return bMachine && bCanWriteMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

void SetCorvRegDWORDValue(const char* pszName, unsigned long dwValue, bool bMachine) {
    CatchAtBoundary("SetCorvRegDWORDValue", [&] {
        // UserCanWriteHKLM is called only when the machine hive was asked for.
        CCorvReg reg(CorvWriteHive(bMachine, bMachine && UserCanWriteHKLM()));
        if (reg.OpenForWrite(CORV_REG_KEY) == ERROR_SUCCESS) reg.SetDWORDValue(pszName, dwValue);
    });
}

// No fallback hive: a key that cannot be opened for writing on hRoot means nothing is written.
void WriteCorvRegString(HKEY hRoot, const char* pszName, const char* pszValue, unsigned long dwType) {
    CatchAtBoundary("WriteCorvRegString", [&] {
        CCorvReg reg(hRoot);
        if (reg.OpenForWrite(CORV_REG_KEY) == ERROR_SUCCESS) reg.SetStringValue(pszName, pszValue, dwType);
    });
}
