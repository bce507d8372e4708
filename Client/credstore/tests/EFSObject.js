// The credential manager from JScript under Windows Script Host, as playback scripts use it: by
// each of its ProgIDs, late-bound through IDispatch.
var PROGIDS = ["CorvCli.SSOCredMgr", "CorvCli.SSOCredMgr.1", "KelFile.EFS", "KelFile.EFS.1"];

test("every ProgID creates the credential manager", function () {
    for (var i = 0; i < PROGIDS.length; i++) {
        var o = new ActiveXObject(PROGIDS[i]);
        expect.eq(o.LastError(), 0, PROGIDS[i]);
        expect.eq(o.SSOInit("<SSOClient>Web" + i + "</SSOClient>"), 0, PROGIDS[i]);
        expect.eq(o.ProductType(), "web" + i, PROGIDS[i]);
    }
});

test("an argument error arrives with its number and message", function () {
    var o = new ActiveXObject("CorvCli.SSOCredMgr");
    var e = expect.throws(function () { o.SSOInit("<KeyLen>0</KeyLen>"); });
    expect.eq(hex(e.number), "0x80070057");
    expect.eq(e.message, "Invalid value or parameter.");
    expect.eq(e.description, "Invalid value or parameter.");
    expect.eq(hex(o.LastError()), "0x80040013");
    expect.eq(o.LastErrorCode(), 19);
});

test("a refused database path arrives with its own message", function () {
    var o = new ActiveXObject("KelFile.EFS");
    var e = expect.throws(function () { o.SSOInit("C:\\windows"); });
    expect.eq(hex(e.number), "0x8000ffff");
    expect.eq(e.message, "SSO DB path can't be changed while open; call SSOClose() first.");
    expect.eq(hex(o.LastError()), "0x8004000e");
    expect.eq(o.SSOInit("not a path"), 0);
    expect.eq(o.LastError(), 0);
});

test("ConvertToESE succeeds where there is nothing to convert", function () {
    var o = new ActiveXObject("CorvCli.SSOCredMgr");
    o.ConvertToESE();
});

test("EncryptData and DecryptData round trip what a script can pass", function () {
    var o = new ActiveXObject("CorvCli.SSOCredMgr");
    var texts = ["", "x", "policy 4711", "with\u0000zero\u0000inside", "caf\u00e9 \u20ac 100",
                 new Array(301).join("long text ")];
    for (var i = 0; i < texts.length; i++) {
        // The user name, password, file name and length are not used.
        var encrypted = o.EncryptData("someone", "anything", "file.txt", texts[i], 3);
        var m = /^(\d+)X[A-Za-z0-9+\/]+=*$/.exec(encrypted);
        expect.ok(m !== null, "Base64 form: " + encrypted);
        expect.eq(parseInt(m[1], 10) % 8, 0, "whole blocks");
        expect.eq(o.DecryptData("", "", encrypted), texts[i], "text " + i);
        expect.eq(o.EncryptData("", "", "", texts[i], 0), encrypted, "the same text, the same result");
    }
});

test("DecryptData of text that is not an encryption fails", function () {
    var o = new ActiveXObject("KelFile.EFS.1");
    var e = expect.throws(function () { o.DecryptData("", "", "not encrypted"); });
    expect.eq(hex(e.number), "0x80004005");
});

test("GetOperatingSystem's argument may be left out", function () {
    var o = new ActiveXObject("CorvCli.SSOCredMgr");
    var number = o.GetOperatingSystem(true);
    expect.ok(number.length > 0, "version text");
    expect.eq(o.GetOperatingSystem(), o.GetOperatingSystem(false));
    expect.ok(o.GetOperatingSystem().indexOf(" - Version " + number) > 0, o.GetOperatingSystem());
});
