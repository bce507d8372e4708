/*
 * Turns what the options dialog holds into per-user registry overrides. ReadMachineValues reads
 * the machine-wide baseline. PlanOptionWrites compares each entry with the value CorvCli reports
 * as effective now and, for some options, with that baseline, and returns the writes and deletes
 * that follow. ApplyOptionWrites then makes that list, in order, in HKEY_CURRENT_USER. The planner
 * keeps one change flag for the whole save beside its list, so deletes queued for options that did
 * not change are dropped unless at least one option really changed.
 */
#include "OptionTable.h"

#include "RzUtils.h"

namespace {

bool SameText(const CStringA& a, const CStringA& b) { return a.CompareNoCase(b) == 0; }

// The machine value of a DWORD option: 0 when it is missing or not a DWORD.
unsigned long MachineNumber(CCorvReg& machine, const char* pszName) {
    unsigned long value = 0;
    return machine.GetDWORDValue(pszName, &value) == ERROR_SUCCESS ? value : 0;
}

// Collects the planned writes and one flag for the whole save; a queued entry does not by itself
// set the flag, since AgainstBoth queues a delete even for an option that did not change.
class Planner {
public:
    // Set by any option whose entry differs from what it is compared with; PlanOptionWrites clears
    // the list when it stays false.
    bool changed = false;
    std::vector<OptionWrite> writes;

    // Deleted when equal to the machine value, otherwise written; a change when it differs from
    // the effective or the machine value.
    void AgainstBoth(const char* pszName, unsigned long entry, unsigned long effective, unsigned long machine) {
        // Example: machine 120 and user override 90 (effective 90). An entry of 121 writes 121. An
        // entry of 120 deletes the override, and it is a change because 90 differed. An entry of
        // 90 writes 90, and it is a change because it differs from the machine value.
        changed |= entry != effective || entry != machine;
        if (entry == machine)
            Add(pszName, OptionWrite::Delete);
        else
            Add(pszName, OptionWrite::WriteNumber, entry);
    }
    void AgainstBoth(const char* pszName, const CStringA& entry, const CStringA& effective, const CStringA& machine) {
        // Texts compare case-insensitively, so an entry that differs from the machine value only
        // in case deletes the override instead of being written.
        changed |= !SameText(entry, effective) || !SameText(entry, machine);
        if (SameText(entry, machine))
            Add(pszName, OptionWrite::Delete);
        else
            Add(pszName, OptionWrite::WriteText, 0, entry);
    }
    // Written when it differs from the effective value; never deleted.
    void AgainstEffective(const char* pszName, unsigned long entry, unsigned long effective) {
        // With no delete, a lockout value once written stays as a user override even when it later
        // equals the machine value.
        if (entry == effective) return;
        changed = true;
        Add(pszName, OptionWrite::WriteNumber, entry);
    }
    void Add(const char* pszName, OptionWrite::Action action, unsigned long number = 0, const CStringA& text = "") {
        writes.push_back({pszName, action, number, text});
    }
};

}  // namespace

MachineValues ReadMachineValues(bool bWithServer) {
    MachineValues values;
    CCorvReg machine(HKEY_LOCAL_MACHINE);
    if (machine.OpenExisting(CORV_REG_KEY, KEY_READ) != ERROR_SUCCESS) return values;
    values.diaryOn = MachineNumber(machine, "DiaryOn") != 0;
    values.autoUpdate = MachineNumber(machine, "DoAutoUpdate") != 0;
    values.minutes = MachineNumber(machine, "TimeOutMinutes");
    if (bWithServer) {
        // A failed read empties the text so nothing partial is kept; the trim matches the dialog's
        // trimmed entry, so surrounding spaces alone do not count as a change.
        if (machine.GetStringValue("CVLMServer", &values.server) != ERROR_SUCCESS) values.server.Empty();
        values.server.Trim();
        values.port = MachineNumber(machine, "CVLMServerPort");
    }
    return values;
}

std::vector<OptionWrite> PlanOptionWrites(const OptionEntries& entries, const MachineValues& machine, bool bReadOnlyAll,
                                          bool bServer) {
    Planner plan;
    if (!bReadOnlyAll) {
        // The bool entry and machine values pass through the unsigned long overload as 0 or 1.
        plan.AgainstBoth("DiaryOn", entries.diary, GetCorvRegDWORDValue("DiaryOn", CORVREG_USER_THEN_MACHINE) != 0,
                         machine.diaryOn);
        plan.AgainstBoth("TimeOutMinutes", static_cast<unsigned long>(entries.minutes),
                         RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE), machine.minutes);
        plan.AgainstEffective("FailedLoginLockoutSeconds", static_cast<unsigned long>(entries.seconds),
                              RzUtilsGetFailedLoginLockoutSeconds());
        plan.AgainstEffective("InactiveDaysLockout", static_cast<unsigned long>(entries.days),
                              RzUtilsGetInactiveDaysLockout());
        if (bServer) {
            CStringA effective;
            GetCorvRegStringValue("CVLMServer", &effective, CORVREG_USER_THEN_MACHINE);
            plan.AgainstBoth("CVLMServer", entries.server, effective, machine.server);
            plan.AgainstBoth("CVLMServerPort", static_cast<unsigned long>(entries.port), RzUtilsGetKWServerPort(),
                             machine.port);
        }
    }
    // Automatic update, logging and the log file are planned even for product 'E'.
    plan.AgainstBoth("DoAutoUpdate", entries.autoUpdate, RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE),
                     machine.autoUpdate);
    if (entries.logging != (RzUtilsGetLogOption() != 0)) {
        plan.changed = true;
        // Logging on writes LogLevel 1; off deletes it, and then the 1 is not used.
        plan.Add("LogLevel", entries.logging ? OptionWrite::WriteNumber : OptionWrite::Delete, 1);
    }
    CStringA logFile;
    RzUtilsGetLogFile(&logFile);
    if (!SameText(entries.logFile, logFile)) {
        plan.changed = true;
        // An empty log file entry deletes the override instead of writing an empty text.
        plan.Add("LogFile", entries.logFile.IsEmpty() ? OptionWrite::Delete : OptionWrite::WriteText, 0,
                 entries.logFile);
    }
    // Without this, a save that changed nothing would still delete overrides that equal the
    // machine values.
    if (!plan.changed) plan.writes.clear();
    return plan.writes;
}

long ApplyOptionWrites(const std::vector<OptionWrite>& writes) {
    // An empty plan does not open, and so does not create, the user's key.
    if (writes.empty()) return ERROR_SUCCESS;
    CCorvReg user(HKEY_CURRENT_USER);
    if (long rc = user.OpenForWrite(CORV_REG_KEY); rc != ERROR_SUCCESS) return rc;
    for (const OptionWrite& write : writes) {
        long rc = ERROR_SUCCESS;
        switch (write.action) {
            case OptionWrite::WriteNumber: rc = user.SetDWORDValue(write.name, write.number); break;
            case OptionWrite::WriteText: rc = user.SetStringValue(write.name, write.text, REG_SZ); break;
            case OptionWrite::Delete:
                rc = user.DeleteValue(write.name);
                // A delete is planned for every entry that equals its machine value, even when the
                // user key never held that value.
                if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                break;
        }
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}
