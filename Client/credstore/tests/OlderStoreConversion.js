// A workstation that still has its store in the older format, by ProgID through IDispatch: the
// first login converts the store, the sites read back as they were stored, and the older file stays
// beside the new store as "KelSSO.PRECONVERT", record for record as it was.
// Arguments: WMX.DLL, the older-store writer (older_store_fixture.exe) and wmxstore.exe.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var CONFIG = "HKCU\\Software\\DOV Services\\Corvanelink\\";
var LIBRARY = WScript.Arguments(0), FIXTURE = WScript.Arguments(1), WMXSTORE = WScript.Arguments(2);
var SITES = 5;
var MASTER = { user: "agency-alpha", password: "Alpha-pass1!" };

// Wine's ExpandEnvironmentStrings counts the terminating NUL into the string it gives.
function expand(text) {
    var value = shell.ExpandEnvironmentStrings(text);
    var end = value.indexOf(String.fromCharCode(0));
    return end >= 0 ? value.substring(0, end) : value;
}
function pad(n, width) { var s = String(n); while (s.length < width) s = "0" + s; return s; }

// The sites as the fixture writes them: key, user name, password, PIN, comment.
function site(i) {
    return { key: "carrier-" + pad(i, 3), text: ["producer" + pad(i, 3), "Pw " + pad(i, 3) + "-" + (i % 2 ? "odd" : "even") + "!",
        pad(i * 7 % 10000, 4), "carrier number " + i + ", a comment"].join("|") };
}

function saveValue(name) {
    try { return { present: true, value: shell.RegRead(CONFIG + name) }; }
    catch (e) { return { present: false }; }
}
// Wine's WScript.Shell has no RegDelete: reg.exe deletes a value that was not there before.
function restoreValue(name, saved) {
    if (saved.present) shell.RegWrite(CONFIG + name, saved.value, "REG_SZ");
    else shell.Run("reg delete \"" + CONFIG.replace(/\\$/, "") + "\" /v " + name + " /f", 0, true);
}

// Runs a program hidden to its end; its exit code.
function run(program, args) { return shell.Run("\"" + program + "\" " + args, 0, true); }

// wmxstore's listing of an older file.
function dump(file) {
    var out = fso.BuildPath(expand("%TEMP%"), "conversion-dump-" + Math.floor(Math.random() * 1e9) + ".txt");
    var code = shell.Run("cmd /c \"\"" + WMXSTORE + "\" dump \"" + file + "\" > \"" + out + "\"\"", 0, true);
    var text = fso.FileExists(out) && fso.GetFile(out).Size > 0 ? fso.OpenTextFile(out, 1).ReadAll() : "";
    if (fso.FileExists(out)) fso.DeleteFile(out);
    return code === 0 ? text : "(wmxstore exit " + code + ")";
}

var folder = expand("%APPDATA%") + "\\DOV Services\\Corvanelink\\";
var store = folder + "KelSSO.DAT", preconvert = folder + "KelSSO.PRECONVERT";
var installation = fso.BuildPath(expand("%TEMP%"), "conversion-install-" + Math.floor(Math.random() * 1e9));
var saved = { option: saveValue("SSOOption"), launch: saveValue("ZEPLaunchCMD") };
var aside = [];
// The profile's store and an earlier PRECONVERT are put aside and back afterwards.
if (!fso.FolderExists(folder)) shell.Run("cmd /c mkdir \"" + folder + "\"", 0, true);
var names = [store, preconvert];
for (var n = 0; n < names.length; n++) {
    if (fso.FileExists(names[n])) { fso.MoveFile(names[n], names[n] + ".script-aside"); aside.push(names[n]); }
}
fso.CreateFolder(installation);
fso.CopyFile(LIBRARY, installation + "\\WMX.DLL");
shell.RegWrite(CONFIG + "SSOOption", "A", "REG_SZ");
shell.RegWrite(CONFIG + "ZEPLaunchCMD", installation + "\\RzLaunch.exe", "REG_SZ");

try {
    var original = "";
    test("the older store is written and lists its records", function () {
        expect.eq(run(FIXTURE, "\"" + store + "\" " + SITES), 0, "older_store_fixture");
        original = dump(store);
        expect.eq(original.split("\n").length, SITES + 2, "master record, sites and the last line end");
        expect.ok(original.indexOf("carrier-004\t") >= 0, original);
    });

    var efs = new ActiveXObject("CorvCli.SSOCredMgr");
    var session = 0;
    test("the first login converts the store and logs in", function () {
        session = efs.SSOLogin(MASTER.user, MASTER.password);
        expect.ok(session !== 0, "session, LastError " + hex(efs.LastError()));
        expect.ok(fso.FileExists(preconvert), "KelSSO.PRECONVERT");
    });

    test("every site reads back with its four values", function () {
        for (var i = 0; i < SITES; i++) {
            var s = site(i);
            var handle = efs.SSOGetSiteHandle(session, s.key);
            expect.ok(handle !== 0, s.key + ": handle, LastError " + hex(efs.LastError()));
            expect.eq([efs.SSOGetUserName(session, handle), efs.SSOGetPassword(session, handle),
                efs.SSOGetPIN(session, handle), efs.SSOGetComment(session, handle)].join("|"), s.text, s.key);
        }
    });

    test("the older file is kept as it was", function () {
        expect.eq(dump(preconvert), original);
    });

    test("a new site goes into the new store", function () {
        expect.eq(efs.SSOWriteSiteInfo("carrier-new", "new-user", "New-pw-1", "New-pw-1", "", ""), 0);
        expect.eq(efs.SSOGetUserName(session, efs.SSOGetSiteHandle(session, "carrier-new")), "new-user");
        efs.SSOLogOut(session);
        efs = null;
        CollectGarbage();
    });
} finally {
    restoreValue("SSOOption", saved.option);
    restoreValue("ZEPLaunchCMD", saved.launch);
    for (var d = 0; d < names.length; d++) if (fso.FileExists(names[d])) fso.DeleteFile(names[d]);
    for (var a = 0; a < aside.length; a++) fso.MoveFile(aside[a] + ".script-aside", aside[a]);
    try { fso.DeleteFolder(installation); } catch (e) { /* the library may still be loaded */ }
}
