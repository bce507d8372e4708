// The service stand-in from JScript: plain requests, and its control channel at
// CORV_STUB_HTTP_URL; and registry values set for a run and put back. tools/wine.py puts this in front of every JScript test, and tools/demo.py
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
// Sets registry values for the run, as {"HKCU\\Key\\Name": [value, "REG_SZ" or "REG_DWORD"]} (a
// name ending in "\\" is the key's default value); the function returned puts them back, deleting
// those that were not there (Wine's WScript.Shell has no RegDelete: reg.exe deletes them).
function setValues(values) {
    var shell = new ActiveXObject("WScript.Shell"), saved = [];
    for (var name in values) {
        var old = {name: name, type: values[name][1], present: true};
        try { old.value = shell.RegRead(name); } catch (e) { old.present = false; }
        saved.push(old);
        shell.RegWrite(name, values[name][0], values[name][1]);
    }
    return function () {
        for (var i = saved.length - 1; i >= 0; i--) {
            var s = saved[i];
            if (s.present) {
                shell.RegWrite(s.name, s.value, s.type);
                continue;
            }
            var cut = s.name.lastIndexOf("\\"), valueName = s.name.substring(cut + 1);
            shell.Run("reg delete \"" + s.name.substring(0, cut) + "\" " +
                      (valueName ? "/v \"" + valueName + "\"" : "/ve") + " /f", 0, true);
        }
    };
}
