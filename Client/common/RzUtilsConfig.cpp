// The named configuration values: defaults, limits and the hive each is read from and written to.
#include "CorvRegValues.h"
#include "CatchAtBoundary.h"
#include "PathUtils.h"

namespace {

// "LogLevel" 1 stands for every severity and category.
const unsigned long kLogEverything = 0x30003FFF;

// Reads a string by the hive rule and expands it when the read gave a text.
long ReadExpandedString(const char* pszName, CStringA* pstrValue, CORVREGOPTION option) {
    // An empty text is returned as read, and only a non-empty one is expanded in place; the read's
    // code is the result either way.
    long rc = GetCorvRegStringValue(pszName, pstrValue, option);
    if (rc == ERROR_SUCCESS && !pstrValue->IsEmpty()) RzUtilsExpandPath(*pstrValue);
    return rc;
}

}  // namespace

// A zero read gives the default of 120 minutes, and larger values are capped: 900 gives 600, while
// 45 stays 45.
unsigned long RzUtilsGetTimeoutMinutes(CORVREGOPTION option) {
    unsigned long minutes = GetCorvRegDWORDValue("TimeOutMinutes", option);
    if (minutes == 0) return 120;
    return minutes > 600 ? 600 : minutes;
}

// A zero read gives 900 seconds; any other value is used unchecked.
unsigned long RzUtilsGetFailedLoginLockoutSeconds() {
    unsigned long seconds = GetCorvRegDWORDValue("FailedLoginLockoutSeconds", CORVREG_USER_THEN_MACHINE);
    return seconds ? seconds : 900;
}

// A zero read gives 90 days; any other value is used unchecked.
unsigned long RzUtilsGetInactiveDaysLockout() {
    unsigned long days = GetCorvRegDWORDValue("InactiveDaysLockout", CORVREG_USER_THEN_MACHINE);
    return days ? days : 90;
}

// A zero read gives port 5050; any other value is used unchecked.
unsigned long RzUtilsGetKWServerPort() {
    unsigned long port = GetCorvRegDWORDValue("CVLMServerPort", CORVREG_USER_THEN_MACHINE);
    return port ? port : 5050;
}

// Read from the user hive only. The value 1 is widened to kLogEverything (severity 3, category
// bits 0-13); any other word, 0 included, is returned as it is.
unsigned long RzUtilsGetLogOption() {
    unsigned long option = GetCorvRegDWORDValue("LogLevel", CORVREG_USER_ONLY);
    return option == 1 ? kLogEverything : option;
}

long RzUtilsGetLogFile(CStringA* pstrLogFile) {
    return ReadExpandedString("LogFile", pstrLogFile, CORVREG_USER_ONLY);
}

// Unlike the getters above, this read goes through ReadCorvRegDWORD with 1 as its third argument,
// and any nonzero result counts as true.
bool RzUtilsGetDoAutoUpdate(CORVREGOPTION option) { return ReadCorvRegDWORD("DoAutoUpdate", option, 1) != 0; }

// The raw word is returned without being checked against AUTOUPDSTATE.
unsigned long RzUtilsGetUpdateState() { return GetCorvRegDWORDValue("KelUpdateState", CORVREG_USER_THEN_MACHINE); }

// This writes only to the machine hive, so a user who cannot write there gets no change and no
// report. AUTOUPD_NONE deletes the value instead of storing 0.
void RzUtilsSetUpdateState(AUTOUPDSTATE state) {
    CatchAtBoundary("RzUtilsSetUpdateState", [&] {
        if (!UserCanWriteHKLM()) return;
        CCorvReg reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenForWrite(CORV_REG_KEY) != ERROR_SUCCESS) return;
        if (state != AUTOUPD_NONE)
            reg.SetDWORDValue("KelUpdateState", state);
        else
            reg.DeleteValue("KelUpdateState");
    });
}

bool RzUtilsGetDiaryOnFlag() { return GetCorvRegDWORDValue("DiaryOn", CORVREG_USER_THEN_MACHINE) != 0; }

// True stores 1 and false stores 0, and SetCorvRegDWORDValue picks the hive from bMachine.
void RzUtilsSetDiaryOnFlag(bool bOn, bool bMachine) { SetCorvRegDWORDValue("DiaryOn", bOn ? 1 : 0, bMachine); }

// A null program writes nothing. The machine hive is used only when it is both asked for and
// writable, and the text is stored as REG_EXPAND_SZ.
void RzUtilsSetDiaryProgram(const char* pszProgram, bool bMachine) {
    if (!pszProgram) return;
    WriteCorvRegString(CorvWriteHive(bMachine, bMachine && UserCanWriteHKLM()), "DiaryProgram", pszProgram,
                       REG_EXPAND_SZ);
}

// This goes to the machine hive when it is writable, else to the user's. A null or empty date
// deletes "LaterDate".
void RzUtilsSetLaterDate(const char* pszDate) {
    CatchAtBoundary("RzUtilsSetLaterDate", [&] {
        CCorvReg reg(CorvWriteHive(true, UserCanWriteHKLM()));
        if (reg.OpenForWrite(CORV_REG_KEY) != ERROR_SUCCESS) return;
        if (pszDate && *pszDate)
            reg.SetStringValue("LaterDate", pszDate, REG_SZ);
        else
            reg.DeleteValue("LaterDate");
    });
}

// "MiscFlags" exists in both hives, with a separate getter for each, so neither read falls back to
// the other hive.
long RzUtilsGetCORVMachineFlags(CStringA* pstrFlags) {
    return ReadExpandedString("MiscFlags", pstrFlags, CORVREG_MACHINE_ONLY);
}

// This writes to the machine hive with no writability check here.
void RzUtilsSetCORVMachineFlags(CStringA strFlags) {
    WriteCorvRegString(HKEY_LOCAL_MACHINE, "MiscFlags", strFlags, REG_EXPAND_SZ);
}

long RzUtilsGetCORVUserFlags(CStringA* pstrFlags) {
    return ReadExpandedString("MiscFlags", pstrFlags, CORVREG_USER_ONLY);
}

void RzUtilsSetCORVUserFlags(CStringA strFlags) {
    WriteCorvRegString(HKEY_CURRENT_USER, "MiscFlags", strFlags, REG_EXPAND_SZ);
}

long RzUtilsGetUserEmailAddress(CStringA* pstrAddress) {
    return ReadExpandedString("EmailAddress", pstrAddress, CORVREG_USER_ONLY);
}

void RzUtilsSetUserEmailAddress(CStringA strAddress) {
    WriteCorvRegString(HKEY_CURRENT_USER, "EmailAddress", strAddress, REG_EXPAND_SZ);
}

// A null role is ignored, and the role is stored as plain REG_SZ, unlike the expandable strings
// above.
void RzUtilsSetUserRole(const char* pszRole) {
    if (pszRole) WriteCorvRegString(HKEY_CURRENT_USER, "Role", pszRole, REG_SZ);
}

// True only when every bit of the mask is set: flags 0x6 with mask 0x2 give true, with mask 0x3
// false. A zero mask always gives true.
bool RzUtilsIsTestFlagSet(unsigned long dwMask) {
    return (GetCorvRegDWORDValue("TestFlags", CORVREG_USER_ONLY) & dwMask) == dwMask;
}
