// The keyword table of the export monitor: what each token of a command line does. The walk is
// independent of the window; the window's commands are reached through MonitorCommands.
#pragma once

#include <windows.h>

#include <string>

#include "MonitorLineRun.h"

// The effects a command line can have, as the monitor's window provides them.
class MonitorCommands {
public:
    enum ConversionResult { CONVERTER_NOT_CREATED, CONVERTED, CONVERSION_FAILED };

    virtual ~MonitorCommands() = default;
    virtual char ProductCode() = 0;
    // Converts an older credential store, under the conversion mutex; runs for every line.
    virtual void ConvertOlderStore() = 0;
    virtual void DeleteRequestFiles() = 0;  // every request key file
    virtual void Uninstall() = 0;           // answers 0 to the sender and removes the published key
    virtual void ResetPasswordDatabase() = 0;
    virtual void CloseSession() = 0;
    virtual bool EnsureSSODatabase() = 0;
    virtual void Configure() = 0;
    virtual void QuickLink() = 0;
    virtual void PostSessionCheck() = 0;
    virtual void DeleteDownloadedUpdateProgram() = 0;
    virtual void ExportSSO(const std::string& file) = 0;
    virtual void ImportSSO(const std::string& file) = 0;
    virtual ConversionResult ConvertDesktopClient() = 0;
    virtual void CheckForUpdates(bool forced) = 0;
    // Queues the export the line has collected (a poll when it names no file) and clears it.
    virtual void EnqueueExport(MonitorLineRun* run) = 0;
    // The option token at run->index; the number of tokens it uses.
    virtual size_t ParseDashOption(MonitorLineRun* run);
};

// Runs a normalised command line: tokens, the conversion step, the keyword table, then the
// collected export. False when the monitor is to end ("shutdown", "uninstall" or a successful
// "jdxconvert"). codePage 0 is the system code page.
bool RunMonitorCommandLine(const std::string& line, MonitorCommands* commands, UINT codePage = 0);

// An option token at run->index: "-wp" or "-webparam" appends the next token (if any) to the URL
// parameters, "&"-separated, and sets the export pending. Returns the number of tokens used.
size_t ParseMonitorDashOption(MonitorLineRun* run);
