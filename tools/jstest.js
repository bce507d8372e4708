// A small test harness for JScript under Windows Script Host (cscript).
// tools/wine.py puts it in front of each test script and calls JSTest.finish() after it.
var JSTest = (function () {
    var passed = 0, failed = 0;
    function show(v) {
        if (typeof v === "string") return '"' + v + '"';
        return String(v);
    }
    function fail(msg) { throw new Error(msg); }
    return {
        test: function (name, fn) {
            try {
                fn();
                passed++;
                WScript.Echo("[ OK ] " + name);
            } catch (e) {
                failed++;
                WScript.Echo("[FAIL] " + name + ": " + (e.message || e.description || String(e)) +
                    (e.number ? " (0x" + (e.number >>> 0).toString(16) + ")" : ""));
            }
        },
        eq: function (actual, expected, what) {
            if (actual !== expected)
                fail((what ? what + ": " : "") + "expected " + show(expected) + ", got " + show(actual));
        },
        ok: function (cond, what) { if (!cond) fail(what || "condition is false"); },
        // Runs fn and returns the error it throws; fails when it throws nothing.
        throws: function (fn, what) {
            try { fn(); } catch (e) { return e; }
            fail((what ? what + ": " : "") + "no error was thrown");
        },
        // Runs fn and checks the code of the error it throws, as hex ("0x80070057").
        throwsCode: function (fn, expected, what) {
            JSTest.eq(hex(JSTest.throws(fn, what).number), expected, what);
        },
        // The text of a file, empty when there is none.
        readText: function (path) {
            var fso = new ActiveXObject("Scripting.FileSystemObject");
            if (!fso.FileExists(path)) return "";
            // Wine's reader opens without sharing, so it fails (E_FAIL) while a writer, such as a
            // stand-in appending to its journal, holds the file for an instant: try again.
            var f = null, until = new Date().getTime() + 2000;
            while (!f) {
                try {
                    f = fso.OpenTextFile(path, 1);
                } catch (e) {
                    if (new Date().getTime() > until || !fso.FileExists(path)) throw e;
                }
            }
            var text = f.AtEndOfStream ? "" : f.ReadAll();
            f.Close();
            return text;
        },
        // Runs this script again with ARGS in a cscript process of its own, shows what it wrote,
        // and fails unless it ended with code 0 and all its tests passed.
        passesInChild: function (args) {
            var shell = new ActiveXObject("WScript.Shell"), fso = new ActiveXObject("Scripting.FileSystemObject");
            var output = fso.GetSpecialFolder(2) + "\\" + fso.GetTempName();
            var exit = shell.Run("cmd /c cscript //nologo \"" + WScript.ScriptFullName + "\" " + args + " > \"" +
                                 output + "\" 2>&1", 0, true);
            var text = JSTest.readText(output);
            try { fso.DeleteFile(output); } catch (e) {}
            var lines = text.replace(/\s+$/, "").split(/\r?\n/);
            for (var i = 0; i < lines.length; i++) WScript.Echo("    " + lines[i]);
            JSTest.eq(exit, 0, "the child script's exit code");
            JSTest.ok(/^JSTEST OK/m.test(text), "the child script's tests passed");
        },
        // Sets values of the user's configuration key ("HKCU\Software\DOV Services\Corvanelink") for
        // the test, as {name: [value, "REG_SZ" or "REG_DWORD"]}; the function returned puts them
        // back (setValues of tools/stubclient.js, which tools/wine.py puts beside this).
        setConfig: function (values) {
            var full = {};
            for (var name in values) full["HKCU\\Software\\DOV Services\\Corvanelink\\" + name] = values[name];
            return setValues(full);
        },
        finish: function () {
            WScript.Echo(passed + " passed, " + failed + " failed");
            if (failed === 0 && passed > 0) WScript.Echo("JSTEST OK");
            WScript.Quit(failed === 0 && passed > 0 ? 0 : 1);
        }
    };
})();
var test = JSTest.test, expect = JSTest;
// An error number (HRESULT) as the tests write it: "0x8000ffff".
function hex(n) { return "0x" + (n >>> 0).toString(16); }
