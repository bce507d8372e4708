/*
 * Runs one command line by walking its tokens through a keyword table and calling the window's
 * effects through MonitorCommands. The walk's state lives in a MonitorLineRun local to each call.
 * So a line that runs while another waits in a box cannot disturb that other line's position or
 * collected export. Option tokens are handed to ParseDashOption, which returns how many tokens it
 * consumed. Whatever export the line collected is queued once, after the walk.
 */
#include "MonitorDispatcher.h"

#include "MonitorCommandLine.h"

size_t ParseMonitorDashOption(MonitorLineRun* run) {
    // A lowered copy, so the token stored in run keeps its case for any later use.
    std::string option = run->tokens[run->index];
    if (!option.empty()) CharLowerBuffA(&option[0], static_cast<DWORD>(option.size()));
    // Any other option is stepped over as a single token with no effect.
    if (option != "-wp" && option != "-webparam") return 1;
    run->enqueuePending = true;
    // A trailing "-wp" still marks the export pending but adds nothing. Tokens "-wp", "a=1",
    // "-wp", "b=2" give "a=1&b=2" and advance 2 each time.
    if (run->index + 1 >= run->tokens.size()) return 1;
    if (!run->urlParameters.empty()) run->urlParameters += '&';
    run->urlParameters += run->tokens[run->index + 1];
    return 2;
}

size_t MonitorCommands::ParseDashOption(MonitorLineRun* run) { return ParseMonitorDashOption(run); }

bool RunMonitorCommandLine(const std::string& line, MonitorCommands* commands, UINT codePage) {
    MonitorLineRun run;
    run.tokens = TokenizeMonitorCommand(line, codePage);
    // An empty line becomes one empty token, so the empty-token branch still runs: an update check
    // for product 'S', otherwise a pending poll.
    if (run.tokens.empty()) run.tokens.emplace_back();

    // Runs before any keyword on every line, "shutdown" included.
    commands->ConvertOlderStore();

    // Ending does not stop the walk: later tokens and the collected export still run before false
    // is returned.
    bool end = false;
    while (run.index < run.tokens.size()) {
        const std::string& token = run.tokens[run.index];
        const bool hasNext = run.index + 1 < run.tokens.size();
        size_t used = 1;
        if (token == "shutdown") {
            end = true;
        } else if (token == "uninstall") {
            commands->Uninstall();
            end = true;
        } else if (token == "resetpwd") {
            commands->ResetPasswordDatabase();
            commands->DeleteRequestFiles();
        } else if (token == "closesession") {
            commands->CloseSession();
            commands->DeleteRequestFiles();
        } else if (token == "configure") {
            if (commands->EnsureSSODatabase()) commands->Configure();
            commands->DeleteRequestFiles();
        } else if (token == "quicklink") {
            if (commands->EnsureSSODatabase()) {
                commands->QuickLink();
                commands->PostSessionCheck();
            }
        } else if (token == "cleanuptemps" || token == "bypassautoupdate" || token == "updatescripts" ||
                   token == "overwritemaster") {
            commands->DeleteRequestFiles();
        } else if (token == "updatecleanup") {
            commands->DeleteDownloadedUpdateProgram();
            commands->DeleteRequestFiles();
        } else if (token == "exportsso" || token == "importsso") {
            // Without a following token the keyword is stepped over alone and does nothing.
            if (hasNext) {
                const std::string& file = run.tokens[run.index + 1];
                if (token == "exportsso")
                    commands->ExportSSO(file);
                else
                    commands->ImportSSO(file);
                used = 2;
            }
        } else if (token == "jdxconvert") {
            const MonitorCommands::ConversionResult result = commands->ConvertDesktopClient();
            // A successful conversion returns at once, so later tokens are skipped and the
            // collected export is never queued. A failure only stops the walk, and the export and
            // any earlier end still apply.
            if (result == MonitorCommands::CONVERTED) return false;
            if (result == MonitorCommands::CONVERSION_FAILED) break;
        } else if (token == "forceupdate") {
            commands->CheckForUpdates(true);
        } else if (token == "pollexport") {
            run.enqueuePending = true;
        } else if (token[0] == '-') {
            used = commands->ParseDashOption(&run);
        } else if (token.empty()) {
            if (commands->ProductCode() == 'S')
                commands->CheckForUpdates(false);
            else
                run.enqueuePending = true;
        } else {
            // Any other word names the export file; a later word replaces an earlier one.
            run.exportFile = token;
            run.enqueuePending = true;
        }
        run.index += used;
    }
    if (run.enqueuePending) commands->EnqueueExport(&run);
    return !end;
}
