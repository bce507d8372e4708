// The window methods as a playback script uses them on browser stand-ins, with tools/uidriver
// (its path is the script's first argument) looking at the windows as a person would.
var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var DRIVER = WScript.Arguments.Item(0);
var server = shell.Environment("PROCESS")("CORV_STUB_HTTP_URL");
var UNIQUE = String(new Date().getTime());

var E_INVALIDARG = "0x80070057";

function env(name) { return shell.ExpandEnvironmentStrings("%" + name + "%").replace(/\u0000/g, ""); }

function pause(ms) {
    var end = new Date().getTime() + ms;
    while (new Date().getTime() < end) {}
}

// uidriver started beside the script; finish() gives its exit (0 every step ran) and its lines.
function drive(steps) {
    var out = env("TEMP") + "\\kelie-windows-" + UNIQUE + "-" + Math.floor(Math.random() * 1e9) + ".txt";
    var exec = shell.Exec('"' + DRIVER + '" -t 15000 -o "' + out + '" ' + steps);
    return {
        // Waits until the driver has said its first line (it found its window): the file's size
        // is read without opening it, which the driver's open handle would refuse here.
        started: function () {
            var end = new Date().getTime() + 30000;
            while (exec.Status === 0 && new Date().getTime() < end &&
                   !(fso.FileExists(out) && fso.GetFile(out).Size > 0)) pause(50);
        },
        finish: function () {
            var end = new Date().getTime() + 30000;
            while (exec.Status === 0 && new Date().getTime() < end) pause(50);
            var lines = [];
            if (fso.FileExists(out)) {
                var file = fso.OpenTextFile(out, 1);
                if (!file.AtEndOfStream) lines = file.ReadAll().replace(/\r\n$/, "").split("\r\n");
                file.Close();
                fso.DeleteFile(out);
            }
            return {status: exec.Status === 1 ? 0 : exec.Status === 0 ? -1 : 1, lines: lines};
        }
    };
}

// A visible browser showing a page of that title.
function browserWithTitle(title) {
    var path = "/kelie/windows/" + Math.floor(Math.random() * 1e9);
    serve(path, "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>");
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    o.CloseIEOnLaunch(true);
    o.CreateBrowser(false);
    o.Visible = true;
    o.HTTPGet(server + path, 15000);
    return o;
}

function frameTitle(title) { return '"' + title + ' - Internet Explorer"'; }

test("titles that match nothing", function () {
    var o = new ActiveXObject("KelIEBase.NetIEEmulator");
    o.SearchAllProcesses = true;
    expect.eq(o.CloseWindowByTitle("no window is titled so " + UNIQUE), -1);
    expect.eq(o.BringToFrontByTitle("no window is titled so " + UNIQUE), -1);
    expect.throwsCode(function () { o.CloseWindowByTitle("\u4e2d"); }, E_INVALIDARG, "outside the code page");
    expect.eq(o.IEFindWindowEx(0, "No such class " + UNIQUE, 0), 0);
});

test("BringToFrontByTitle makes the window the foreground one; CloseWindowByTitle closes it", function () {
    var first = browserWithTitle("Kelie first " + UNIQUE);
    var second = browserWithTitle("Kelie second " + UNIQUE);
    var finder = new ActiveXObject("KelIEBase.NetIEEmulator");
    finder.SearchAllProcesses = true;
    var titles = ["Kelie first " + UNIQUE, "Kelie second " + UNIQUE];
    for (var i = 0; i < titles.length; i++) {
        expect.eq(finder.BringToFrontByTitle(titles[i].toUpperCase()), 0, titles[i]);
        var r = drive("window IEFrame " + frameTitle(titles[i]) + " foreground").finish();
        expect.eq(r.status, 0, r.lines.join(" | "));
        expect.eq(r.lines[1], "foreground 1", titles[i] + " in front");
    }
    var watcher = drive("window IEFrame " + frameTitle(titles[0]) + " gone");
    watcher.started();
    expect.eq(finder.CloseWindowByTitle("kelie first " + UNIQUE), 0);
    var closed = watcher.finish();
    expect.eq(closed.status, 0, closed.lines.join(" | "));
    expect.ok(/^window \d+ iexplore\.exe$/i.test(closed.lines[0]), closed.lines[0]);
    expect.eq(closed.lines[1], "gone");
    expect.eq(finder.GetBOByTitle("Kelie first " + UNIQUE), null, "no such window any more");
    expect.ok(finder.GetBOByTitle("Kelie second " + UNIQUE) !== null, "the other stays");
    first = second = null;
    CollectGarbage();
});

test("IEFindWindowEx walks a frame's children; IESendMessageText sets a title", function () {
    var title = "Kelie texts " + UNIQUE;
    var o = browserWithTitle(title);
    var frame = o.ObtainBrowserObject().HWND;
    var tabs = o.IEFindWindowEx(frame, "Frame Tab", 0);
    expect.ok(tabs !== 0, "Frame Tab");
    var tab = o.IEFindWindowEx(tabs, "TabWindowClass", 0);
    expect.ok(tab !== 0, "TabWindowClass");
    expect.eq(o.IEFindWindowEx(tabs, "TabWindowClass", tab), 0, "one tab only");
    expect.eq(o.IESendMessageText(frame, "Renamed " + UNIQUE), 1, "WM_SETTEXT answered TRUE");
    var r = drive('window IEFrame "Renamed ' + UNIQUE + '" text 0').finish();
    expect.eq(r.status, 0, r.lines.join(" | "));
    expect.eq(r.lines[1], "text 0 Renamed " + UNIQUE);
    o = null;
    CollectGarbage();
});

test("ShowMessage shows a system-modal box in the script's process until it is closed", function () {
    var o = browserWithTitle("Kelie message " + UNIQUE);
    var caption = "Kelie caption " + UNIQUE;
    var driver = drive('-p parent window #32770 "' + caption + '" text -1 key return gone');
    o.ShowMessage("Hello from the script", caption);
    var r = driver.finish();
    expect.eq(r.status, 0, r.lines.join(" | "));
    expect.ok(/^window \d+ cscript\.exe$/i.test(r.lines[0]), r.lines[0]);
    expect.eq(r.lines[1], "text -1 Hello from the script");
    o = null;
    CollectGarbage();
});
