// The service stand-in from JScript: plain requests, and its control channel at
// CORV_STUB_HTTP_URL. tools/wine.py puts this in front of every JScript test, and tools/demo.py
// in front of every demo script.
function http(method, url, body, type) {
    var x = new ActiveXObject("MSXML2.XMLHTTP");
    x.open(method, url, false);
    if (type) x.setRequestHeader("Content-Type", type);
    x.send(body === undefined ? null : body);
    return x.responseText;
}
// A control verb with its query; sent as a POST when it has a body.
function control(verb, query, body) {
    var server = new ActiveXObject("WScript.Shell").Environment("PROCESS")("CORV_STUB_HTTP_URL");
    return http(body === undefined ? "GET" : "POST", server + "/__control/" + verb + "?" + query, body);
}
// An HTML page served at path, with another status than 200 when one is given.
function serve(path, html, status) {
    control("answer", "path=" + path + "&header=Content-Type:%20text/html" + (status ? "&status=" + status : ""), html);
}
// A part (the body, a header) of the last request the stand-in received at path.
function last(path, part) { return control("last", "path=" + path + "&part=" + encodeURIComponent(part)); }
// WScript.Sleep throws under Wine: a slow answer of the service stand-in waits instead.
function sleep(ms) {
    control("answer", "path=/stubclient/sleep&delay_ms=" + ms, "");
    http("GET", new ActiveXObject("WScript.Shell").Environment("PROCESS")("CORV_STUB_HTTP_URL") + "/stubclient/sleep");
}
