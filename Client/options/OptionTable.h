// The option table: the per-user values a save may write, their machine-wide values, and what a
// save does to each of them (written, deleted or left untouched).
#pragma once

#include <windows.h>

#include <atlstr.h>

#include <vector>

// What the dialog holds when it saves (texts trimmed, numbers read as signed integers).
struct OptionEntries {
    bool logging = false;
    CStringA logFile;
    int minutes = 0;
    int seconds = 0;
    int days = 0;
    bool autoUpdate = false;
    bool diary = false;
    CStringA server;
    int port = 0;
};

// The values of the configuration key in HKEY_LOCAL_MACHINE. Without that key: diary and
// automatic update on, the rest 0 or empty; a value that is missing (or of another type) in the
// key: off, 0 or empty.
struct MachineValues {
    bool diaryOn = true;
    bool autoUpdate = true;
    unsigned long minutes = 0;
    CStringA server;
    unsigned long port = 0;
};
MachineValues ReadMachineValues(bool bWithServer);

struct OptionWrite {
    enum Action { WriteNumber, WriteText, Delete };
    const char* name;
    Action action;
    unsigned long number;
    CStringA text;
};

// The writes and deletes of a save in the order they are made, each judged against the effective
// value that CorvCli gives now and, where the table says so, against the machine value. Empty when
// nothing changed. bReadOnlyAll (product 'E') leaves out the diary, time-out, lockout and server
// values; bServer (SSO option 'D') takes the server and its port in.
std::vector<OptionWrite> PlanOptionWrites(const OptionEntries& entries, const MachineValues& machine, bool bReadOnlyAll,
                                          bool bServer);

// Makes them in the user's configuration key (created when missing): ERROR_SUCCESS, or the error
// of the open, write or delete that failed (the rest are then not made). Deleting a value that
// does not exist counts as done.
long ApplyOptionWrites(const std::vector<OptionWrite>& writes);
