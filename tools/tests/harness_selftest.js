// The JScript harness itself, against a COM class that Wine ships.
test("creates a COM object by ProgID and calls it", function () {
    var d = new ActiveXObject("Scripting.Dictionary");
    d.Add("key", "value");
    expect.eq(d.Item("key"), "value");
    expect.eq(d.Count, 1);
});
test("a failing COM call surfaces as an exception", function () {
    var d = new ActiveXObject("Scripting.Dictionary");
    d.Add("k", 1);
    var e = expect.throws(function () { d.Add("k", 2); });
    expect.ok(e.number !== 0, "error number set");
});
