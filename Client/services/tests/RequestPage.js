// The service's request page as a script: it writes an export through the export directory,
// queues it, takes the key from the request that the browser made to the service, reads the
// request's content, posts it back to the service and completes the request.
// Arguments: the export directory, the service's https URL.
var exportDir = WScript.Arguments.Item(0);
var server = WScript.Arguments.Item(1);

function http(method, url, body) {
    var x = new ActiveXObject("MSXML2.XMLHTTP");
    x.open(method, url, false);
    x.send(body === undefined ? null : body);
    return x;
}

function control(verb, query) { return http("GET", server + "/__control/" + verb + "?" + query).responseText; }

function writeExport(name, text) {
    var directory = new ActiveXObject("CorvCli.ExportDirectory");
    var file = directory.OpenFile(name, 2);
    file.ConversionMode = 2;
    file.Write(text);
    file.Close();
}

function listed() { return new VBArray(new ActiveXObject("CorvCli.ExportDirectory").ListFiles()).toArray(); }

// What the page does with the KEY of its own address.
function servePage(request, pageRequests) {
    expect.eq(control("wait", "path=/&count=" + pageRequests + "&timeout_ms=30000"), String(pageRequests), "page loads");
    var query = control("last", "path=/&part=query");
    expect.ok(/^KEY=CVL_[XL][0-9A-F-]{36}\.nr\.xml$/.test(query), "the page's query: " + query);
    var key = query.replace(/^KEY=CVL_/, "").replace(/\.nr\.xml$/, "");
    var content = request.RequestContent(key);
    expect.eq(http("POST", server + "/request/content", content).status, 201, "content posted");
    request.RequestComplete(key);
    return content;
}

var FIRST = "2TRG001 first export Caf\u00e9\r\n5BIS line";
var SECOND = "2TRG001 second export Zo\u00eb\r\n5BIS line";

test("an export named to CorvCli.Export reaches the page", function () {
    writeExport("DOVPAGE1.al3", FIRST);
    var request = new ActiveXObject("CorvCli.Export");
    var key = request.EnqueueRequest(exportDir + "\\DOVPAGE1.al3");
    expect.eq(key.length, 44);
    expect.eq(key.charAt(0), "L");
    var content = servePage(request, 1);
    expect.ok(content.indexOf("<![CDATA[" + FIRST + "]]>") > 0, "the export's text in the content");
    expect.ok(content.indexOf("<CustomerKey>" + key + "</CustomerKey>") > 0, "the key in the content");
    expect.eq(listed().length, 0, "files left");
});

test("an export found by RzMgr.Request's polling reaches the page", function () {
    writeExport("DOVPAGE2.al3", SECOND);
    var request = new ActiveXObject("RzMgr.Request");
    var key = request.EnqueueRequest("");
    expect.eq(key.length, 44);
    servePage(request, 2);
    expect.eq(listed().length, 0, "files left");
    var e = expect.throws(function () { request.RequestContent(key); });
    expect.eq(e.number >>> 0, 0x80070057);
});
