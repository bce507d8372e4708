// Resume in option 'A' without a store, as a playback script meets it: the dialog that asks for
// the new master login opens in this script's own process (cscript), tools/uidriver (its path is
// the script's first argument) fills it in as a person would, and Resume comes back with a session
// on the new store. The profile's store and the option are put back afterwards.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var DRIVER = WScript.Arguments(0);
var OPTION = "HKCU\\Software\\DOV Services\\Corvanelink\\SSOOption";
// An environment variable's value. Wine's ExpandEnvironmentStrings counts the closing NUL as part of
// the text; it would cut every string built on it.
function env(name) { return shell.ExpandEnvironmentStrings("%" + name + "%").replace(/\u0000/g, ""); }

// The profile's store (WshShell.SpecialFolders is missing under Wine).
var STORE = env("APPDATA") + "\\DOV Services\\Corvanelink\\KelSSO.DAT";
var CREATE_TITLE = "Corvanelink Carrier Database User Name and Password";

// WScript.Sleep is missing under Wine: wait by the clock.
function pause(ms) {
    var end = new Date().getTime() + ms;
    while (new Date().getTime() < end) {}
}

// The driver's exit: WshExec.Status is 1 for exit code 0 and 2 for any other; -1 when it runs on.
function finish(exec, ms) {
    var end = new Date().getTime() + ms;
    while (exec.Status === 0) {
        if (new Date().getTime() > end) return -1;
        pause(50);
    }
    return exec.Status;
}

function readLines(path) {
    if (!fso.FileExists(path)) return [];
    var file = fso.OpenTextFile(path, 1);
    var text = file.AtEndOfStream ? "" : file.ReadAll();
    file.Close();
    return text.replace(/\r\n$/, "").split("\r\n");
}

// WshShell.RegDelete is missing under Wine: reg.exe removes the value.
function deleteValue(path) {
    var cut = path.lastIndexOf("\\");
    shell.Run('reg delete "' + path.substring(0, cut) + '" /v ' + path.substring(cut + 1) + " /f", 0, true);
}

function previousOption() {
    try { return shell.RegRead(OPTION); } catch (e) { return null; }
}

test("Resume without a store asks for a master login in the script's process and logs in with it", function () {
    var option = previousOption();
    var aside = STORE + ".resume-test";
    if (fso.FileExists(aside)) fso.DeleteFile(aside);
    var hadStore = fso.FileExists(STORE);
    if (hadStore) fso.MoveFile(STORE, aside);
    var out = env("TEMP") + "\\resume-driver-" + new Date().getTime() + ".txt";
    var efs = null, other = null;
    try {
        shell.RegWrite(OPTION, "A", "REG_SZ");
        var exec = shell.Exec('"' + DRIVER + '" -p parent -c -t 20000 -o "' + out + '" window #32770 "' +
                              CREATE_TITLE + '" visible 211 settext 201 scriptagent settext 202 Script#123 ' +
                              'settext 203 Script#123 click 1 gone');
        efs = new ActiveXObject("CorvCli.SSOCredMgr");
        var handle = efs.Resume("");
        var status = finish(exec, 30000);
        var lines = readLines(out);
        expect.eq(status, 1, "the driver ran every step: " + lines.join(" | "));
        expect.eq(lines.length, 3, lines.join(" | "));
        expect.ok(/^window \d+ cscript\.exe$/i.test(lines[0]), "the dialog belongs to cscript: " + lines[0]);
        expect.eq(lines[1], "visible 211 0", "no offer to go on to the configuration page");

        expect.ok(handle !== 0, "Resume gives the new session");
        expect.ok(fso.FileExists(STORE), "the store exists");
        expect.eq(efs.LoggedIn(), true);
        other = new ActiveXObject("KelFile.EFS");
        expect.eq(other.Resume(""), handle, "every object of the user gets the session");

        efs.SSOLogOut(handle);
        var again = efs.SSOLogin("scriptagent", "Script#123");
        expect.ok(again !== 0, "the new master login opens the store");
        efs.SSOLogOut(again);
    } finally {
        efs = null;
        other = null;
        CollectGarbage();
        if (fso.FileExists(out)) fso.DeleteFile(out);
        if (fso.FileExists(STORE)) fso.DeleteFile(STORE);
        if (hadStore) fso.MoveFile(aside, STORE);
        if (option === null) deleteValue(OPTION); else shell.RegWrite(OPTION, option, "REG_SZ");
    }
});
