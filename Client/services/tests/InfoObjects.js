// The information, utility and store-conversion objects from JScript under Windows Script Host,
// by each of their ProgIDs, late-bound through IDispatch as the service's pages call them.

test("every ProgID creates its object", function () {
    var ids = ["CorvCli.CorvInfo", "CorvCli.CorvInfo.1", "CorvCli.CorvUtil", "CorvCli.CorvUtil.1",
               "tempatl.JDXConvert", "tempatl.JDXConvert.1"];
    for (var i = 0; i < ids.length; i++) expect.ok(new ActiveXObject(ids[i]) !== null, ids[i]);
});

test("client facts by name, in any case", function () {
    var info = new ActiveXObject("CorvCli.CorvInfo");
    expect.eq(info.ClientInfo("VERSION"), info.ClientInfo("version"));
    expect.eq(typeof info.ClientInfo("DiaryOn"), "boolean");
    expect.eq(typeof info.ClientInfo("autoupdon"), "boolean");
    expect.eq(typeof info.ClientInfo("osname"), "string");
    expect.eq(info.ClientVersionInfo(), info.ClientInfo("version"), "the installed version by default");
    expect.eq(info.ClientVersionInfo(0), info.ClientInfo("version"));
});

test("unknown names, the other member's names and the warning version are refused", function () {
    var info = new ActiveXObject("CorvCli.CorvInfo");
    var refused = [function () { info.ClientInfo("loginurl"); },
                   function () { info.ClientInfo("no such fact"); },
                   function () { info.KWServerInfo("prodcode"); },
                   function () { info.ClientVersionInfo(4); }];
    for (var i = 0; i < refused.length; i++) expect.eq(hex(expect.throws(refused[i]).number), "0x80070057", "case " + i);
});

test("a performance entry with percent signs is accepted", function () {
    new ActiveXObject("CorvCli.CorvUtil").LogPerfEntry("page 100% loaded %s%n");
});

test("the converter takes no number and no foreign object", function () {
    var jdx = new ActiveXObject("tempatl.JDXConvert");
    expect.eq(hex(expect.throws(function () { jdx.ConvertDesktopClient(305419896); }).number), "0x80020005");
    expect.eq(hex(expect.throws(function () { jdx.ConvertDesktopClient(new ActiveXObject("CorvCli.CorvUtil")); }).number),
              "0x80040001");
    // The script's own credential manager is one of this process: it is not refused as foreign.
    var result;
    try {
        result = jdx.ConvertDesktopClient(new ActiveXObject("CorvCli.SSOCredMgr"));
    } catch (e) {
        result = hex(e.number);
    }
    expect.ok(result !== "0x80040001", "result " + result);
});
