// The export monitor's launch command ("ZEPLaunchCMD"): a command that begins with a quoted part
// runs that program with the rest as its arguments; an unquoted one is the whole program path.
#pragma once

#include <atlstr.h>

struct LaunchCommand {
    CStringA program;
    CStringA arguments;
};

LaunchCommand SplitLaunchCommand(const CStringA& command);
