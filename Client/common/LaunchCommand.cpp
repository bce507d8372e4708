/*
 * Splits the trimmed command at its quotes. '"C:\a b\x.exe" -q' gives program 'C:\a b\x.exe' and
 * arguments '-q'. An opening quote that is never closed makes the rest the program, with no
 * arguments.
 */
#include "LaunchCommand.h"

#include "RzUtils.h"

LaunchCommand SplitLaunchCommand(const CStringA& command) {
    LaunchCommand launch;
    CStringA text = command;
    text.Trim();
    if (text.IsEmpty() || text[0] != '"') {
        launch.program = text;
        return launch;
    }
    const int close = text.Find('"', 1);
    if (close < 0) {
        launch.program = text.Mid(1);
        return launch;
    }
    launch.program = text.Mid(1, close - 1);
    launch.arguments = text.Mid(close + 1);
    launch.arguments.Trim();
    return launch;
}

LaunchCommand ReadLaunchCommand() {
    CStringA command;
    RzUtilsGetLaunchCommand(&command);
    return SplitLaunchCommand(command);
}
