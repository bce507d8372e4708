// The export monitor's launch command ("ZEPLaunchCMD"): a command that begins with a quoted part
// runs that program with the rest as its arguments; an unquoted one is the whole program path.
// Everything that needs the monitor's program or the installation folder (the program's folder)
// takes it from here.
#pragma once

#include <atlstr.h>

struct LaunchCommand {
    CStringA program;
    CStringA arguments;
};

LaunchCommand SplitLaunchCommand(const CStringA& command);

// The configured launch command, environment strings expanded, split as above; both parts empty
// when none is configured.
LaunchCommand ReadLaunchCommand();
