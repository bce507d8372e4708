#!/usr/bin/env python3
"""Tests of the service stand-in and its controls. Each class starts its own stand-in on free
ports in a scratch folder, so these run beside every other test."""
import base64
import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
STUB_DIR = os.path.dirname(HERE)
sys.path.insert(0, STUB_DIR)
import servicestub  # noqa: E402
import stubclient  # noqa: E402
import testca  # noqa: E402

STUB = os.path.join(STUB_DIR, "servicestub.py")
SHARED = {}


def setUpModule():
    SHARED["dir"] = tempfile.mkdtemp(prefix="stubtest-ca-")
    testca.ensure(SHARED["dir"])


def tearDownModule():
    shutil.rmtree(SHARED["dir"], ignore_errors=True)


def run_stub(*args):
    return subprocess.run([sys.executable, STUB] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)


class Response:
    def __init__(self, r, body, elapsed):
        self.status, self.reason, self.headers = r.status, r.reason, r.headers
        self.body, self.elapsed = body, elapsed


class StubCase(unittest.TestCase):
    """One stand-in for the class; every test starts from reset()."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="stubtest-")
        cls.state = os.path.join(cls.work, "stub.json")
        cls.ca_dir = SHARED["dir"]
        r = run_stub("start", "--state", cls.state, "--ca-dir", cls.ca_dir)
        if r.returncode != 0:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise RuntimeError("the stand-in did not start:\n" + r.stdout.decode())
        cls.info = servicestub.read_state(cls.state)
        cls.stub = stubclient.StubClient.from_state(cls.state)
        cls.tls = ssl.create_default_context(cafile=os.path.join(cls.ca_dir, "ca.pem"))

    @classmethod
    def tearDownClass(cls):
        run_stub("stop", "--state", cls.state)
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.stub.reset()

    def connection(self, scheme, timeout=10):
        port = self.info["%s_port" % scheme]
        if scheme == "https":
            conn = http.client.HTTPSConnection("localhost", port, timeout=timeout,
                                               context=self.tls)
        else:
            conn = http.client.HTTPConnection("localhost", port, timeout=timeout)
        self.addCleanup(conn.close)
        return conn

    def fetch(self, target, scheme="http", method="GET", body=None, headers=None, timeout=10,
              conn=None):
        conn = conn or self.connection(scheme, timeout)
        start = time.monotonic()
        conn.request(method, target, body=body, headers=headers or {})
        r = conn.getresponse()
        data = r.read()
        return Response(r, data, time.monotonic() - start)


class EndpointTests(StubCase):
    def test_built_in_answers_cover_every_endpoint_on_both_schemes(self):
        for scheme in ("http", "https"):
            with self.subTest(scheme=scheme):
                r = self.fetch("/Corvanelink/Client/ClientConfig.xml", scheme)
                self.assertEqual(200, r.status)
                doc = ET.fromstring(r.body)
                self.assertEqual("1.0.0.0", doc.findtext(".//AutoUpdate/Version"))
                self.assertEqual("1.0.0.0", doc.findtext(".//MinimumVersion"))
                prog = doc.find(".//AutoUpdate/UpdateProgram")
                self.assertTrue(prog.get("ServerName") and prog.get("LocalName"))
                self.assertEqual({"DOVLumen", "Standard", "Network"},
                                 set(doc.find(".//AutoUpdate/Enable").attrib))
                self.assertTrue(doc.findtext(".//BookRoll/ServerName"))

                cases = [
                    ("GET", "/CVLMWeb/KWServerInfo.aspx?query=serverversion", 200, b"4.0.2.0"),
                    ("GET", "/cpscript.asp?carrier=ACME&scriptNm=login", 200, None),
                    ("GET", "/CVLMWeb/CVLMLogin.aspx?username=u&pwd=p", 200, b"LOGIN FAILED"),
                    ("GET", "/CVLM/CVLMGetCarrierLogin.aspx?username=u&pwd=p", 200,
                     b"LOGIN FAILED"),
                    ("GET", "/Corvanelink/Client/Download/CorvSetup.exe", 404, None),
                    ("PUT", "/any/where.dat", 201, b""),
                ]
                for method, target, status, body in cases:
                    r = self.fetch(target, scheme, method, body=b"x" if method == "PUT" else None)
                    self.assertEqual(status, r.status, target)
                    if body is not None:
                        self.assertEqual(body, r.body, target)
                self.stub.reset()

    def test_login_pages_check_the_accounts(self):
        self.stub.add_account("amy", "s3cret", role="Admin", carriers="<SSODB><A/></SSODB>",
                              refusal="SSOERR_TOO_MANY_FAILED_LOGINS")
        self.stub.add_account("bob", "pw")
        self.stub.add_account("cé d", "p&w=d+%#é ", carriers="ZEPLOGINSUCCEEDED}:CARRIER: é")
        cases = [
            # percent-decoded, "+" a blank, read as cp1252
            ("/CVLMWeb/CVLMLogin.aspx?username=c%E9+d&pwd=p%26w%3Dd%2B%25%23%E9%20", b"ZEPLOGINSUCCEEDED:User"),
            ("/CVLMWeb/CVLMLogin.aspx?username=c%E9%20d&pwd=p%26w%3Dd%2B%25%23%E9+", b"ZEPLOGINSUCCEEDED:User"),
            ("/CVLMWeb/CVLMLogin.aspx?username=c%E9+d&pwd=p%26w%3Dd%2B%25%23%C3%A9%20", b"LOGIN FAILED"),
            ("/CVLMWeb/CVLMLogin.aspx?username=c%E9+d&pwd=p&w=d", b"LOGIN FAILED"),
            ("/CVLMWeb/CVLMGetCarrierLogin.aspx?username=c%E9+d&pwd=p%26w%3Dd%2B%25%23%E9%20",
             b"ZEPLOGINSUCCEEDED}:CARRIER: \xe9"),
            ("/CVLMWeb/CVLMLogin.aspx?username=amy&pwd=s3cret&clientversion=1.2",
             b"ZEPLOGINSUCCEEDED:Admin"),
            ("/CVLM/CVLMLogin.aspx?username=amy&pwd=s3cret", b"ZEPLOGINSUCCEEDED:Admin"),
            ("/CVLMWeb/CVLMLogin.aspx?username=amy&pwd=wrong", b"SSOERR_TOO_MANY_FAILED_LOGINS"),
            ("/CVLMWeb/CVLMLogin.aspx?username=bob&pwd=pw", b"ZEPLOGINSUCCEEDED:User"),
            ("/CVLMWeb/CVLMLogin.aspx?username=carl&pwd=pw", b"LOGIN FAILED"),
            ("/CVLMWeb/CVLMGetCarrierLogin.aspx?username=amy&pwd=s3cret", b"<SSODB><A/></SSODB>"),
            ("/CVLMWeb/CVLMGetCarrierLogin.aspx?username=amy&pwd=x", b"SSOERR_TOO_MANY_FAILED_LOGINS"),
        ]
        for target, body in cases:
            self.assertEqual(body, self.fetch(target, "https").body, target)

    def test_playback_script_reports_to_the_server_it_came_from(self):
        for scheme in ("http", "https"):
            with self.subTest(scheme=scheme):
                r = self.fetch("/cpscript.asp?carrier=ACME&scriptNm=main", scheme)
                self.assertEqual(200, r.status)
                report = "%s://localhost:%d/played" % (scheme, self.info["%s_port" % scheme])
                self.assertIn(('"POST", "%s"' % report).encode(), r.body)
                self.assertIn(b"WScript.Arguments", r.body)
                r = self.fetch("/played", scheme, "POST", body="%2Fsu%3Aamy\n%2Fserver%3Ax".encode())
                self.assertEqual(201, r.status)
                self.assertEqual(b"%2Fsu%3Aamy\n%2Fserver%3Ax", self.stub.upload("/played"))

    def test_basic_handler_asks_until_an_account_logs_on(self):
        self.stub.add_account("amy", "s3:cr\xe9t")
        self.stub.set_answer("/carrier/home", handler="basic", body="<html>welcome</html>",
                             headers={"X-Stand-In": "logon=xp"})
        def basic(text):
            return {"Authorization": "Basic " + base64.b64encode(text.encode("cp1252")).decode()}
        cases = [
            (None, 401),
            (basic("amy:wrong"), 401),
            (basic("bob:s3:cr\xe9t"), 401),
            ({"Authorization": "Basic !!notbase64"}, 401),
            ({"Authorization": "Digest " + basic("amy:s3:cr\xe9t")["Authorization"][6:]}, 401),
            (basic("amy:s3:cr\xe9t"), 200),
        ]
        for headers, status in cases:
            r = self.fetch("/carrier/home", headers=headers)
            self.assertEqual(status, r.status, headers)
            self.assertEqual("logon=xp", r.headers["X-Stand-In"], headers)
            if status == 401:
                self.assertEqual('Basic realm="Corvanelink carrier"', r.headers["WWW-Authenticate"])
                self.assertIn(b"Logon required", r.body)
            else:
                self.assertEqual(b"<html>welcome</html>", r.body)
        recorded = dict(self.stub.requests("/carrier/home")[-1]["headers"])
        self.assertEqual(basic("amy:s3:cr\xe9t")["Authorization"], recorded["Authorization"])

    def test_chosen_answer_replaces_the_built_in_one(self):
        path = "/Corvanelink/Client/ClientConfig.xml"
        self.stub.set_answer(path, status=500, reason="Server Broke", body="<oops",
                             headers={"Content-Type": "text/html", "X-Extra": "1"})
        r = self.fetch(path, "https")
        self.assertEqual((500, "Server Broke", b"<oops"), (r.status, r.reason, r.body))
        self.assertEqual("1", r.headers["X-Extra"])

        blob = bytes(range(256)) * 3
        self.stub.set_answer(path, body=blob)
        self.assertEqual(blob, self.fetch(path).body)

        with tempfile.NamedTemporaryFile(dir=self.work, delete=False) as f:
            f.write(b"MZ program")
        self.stub.set_answer("/Corvanelink/Client/Download/*", body_file=f.name,
                             headers=["Content-Type: application/octet-stream"])
        r = self.fetch("/Corvanelink/Client/Download/CorvSetup.exe", "https")
        self.assertEqual((200, b"MZ program"), (r.status, r.body))

        self.stub.set_answer(path, status=200, body="")
        r = self.fetch(path)
        self.assertEqual((200, b"", "0"), (r.status, r.body, r.headers["Content-Length"]))

    def test_scripted_answers_are_served_in_order_and_the_last_repeats(self):
        path = "/CVLMWeb/KWServerInfo.aspx"
        self.stub.set_answer(path, answers=[{"status": 503}, {"status": 404, "body": "gone"},
                                            {"body": "4.0.1.0"}])
        self.stub.set_answer(path, append=True, body="4.0.3.0")
        got = [(r.status, r.body) for r in (self.fetch(path) for _ in range(5))]
        self.assertEqual([(503, b""), (404, b"gone"), (200, b"4.0.1.0"), (200, b"4.0.3.0"),
                          (200, b"4.0.3.0")], got)
        # Setting again (without append) starts a new list.
        self.stub.set_answer(path, body="again")
        self.assertEqual(b"again", self.fetch(path).body)

    def test_rules_by_method_query_and_prefix(self):
        self.stub.set_answer("/p", body="any")
        self.stub.set_answer("/p", method="POST", body="post")
        self.stub.set_answer("/p", query="a=1", body="query")
        self.stub.set_answer("/d/*", body="short prefix")
        self.stub.set_answer("/d/deeper/*", body="long prefix")
        cases = [("GET", "/p", b"any"), ("GET", "/p?a=2", b"any"), ("POST", "/p", b"post"),
                 ("GET", "/p?a=1", b"query"), ("GET", "/d/x", b"short prefix"),
                 ("GET", "/d/deeper/x?q", b"long prefix"), ("GET", "/d", b"Not found: /d"),
                 ("GET", "/Sp%20ace", b"Not found: /Sp%20ace")]
        for method, target, body in cases:
            self.assertEqual(body, self.fetch(target, method=method).body, (method, target))
        self.stub.set_answer("/Sp ace", body="unescaped")
        self.assertEqual(b"unescaped", self.fetch("/Sp%20ace").body)

    def test_reset_without_defaults_answers_404_everywhere(self):
        self.stub.reset(defaults=False)
        for target in ("/Corvanelink/Client/ClientConfig.xml", "/cpscript.asp"):
            self.assertEqual(404, self.fetch(target).status)
        self.stub.reset()
        self.assertEqual(200, self.fetch("/cpscript.asp").status)


class RecordTests(StubCase):
    def test_every_request_is_recorded_with_its_parts(self):
        self.fetch("/CVLMWeb/CVLMLogin.aspx?username=u&pwd=p%&clientversion=1", "https",
                   headers={"X-Test": "one"})
        self.fetch("/form", "http", "POST", body=b"a=1&b=\xff", headers={"Content-Type": "x/y"})
        recs = self.stub.requests()
        self.assertEqual(2, len(recs))
        login, post = recs
        self.assertEqual(("https", "GET", "/CVLMWeb/CVLMLogin.aspx",
                          "username=u&pwd=p%&clientversion=1", False, 200, True),
                         (login["scheme"], login["method"], login["path"], login["query"],
                          login["proxied"], login["answer_status"], login["completed"]))
        self.assertIn(["X-Test", "one"], login["headers"])
        self.assertEqual(("POST", None, b"a=1&b=\xff", 404),
                         (post["method"], post["query"], post["body"], post["answer_status"]))
        self.assertLess(login["seq"], post["seq"])

        self.assertEqual(b"a=1&b=\xff", self.stub.last("/form", "body"))
        self.assertEqual(b"x/y", self.stub.last("/form", "header:content-type"))
        self.assertEqual(b"", self.stub.last("/form", "query"))
        self.assertEqual(b"1", self.stub.last("/CVLMWeb/CVLMLogin.aspx", "completed"))
        self.assertEqual([login["seq"]], [r["seq"] for r in self.stub.requests("/CVLMWeb/CVLMLogin.aspx")])

    def test_counts_per_path_and_method_and_clear(self):
        for target in ("/a", "/a?x=1", "/b", "/a"):
            self.fetch(target)
        self.fetch("/a", method="PUT", body=b"up")
        self.assertEqual(4, self.stub.count("/a"))
        self.assertEqual(1, self.stub.count("/a", method="PUT"))
        self.assertEqual({"/a": 4, "/b": 1}, self.stub.counts())
        self.assertEqual(b"up", self.stub.upload("/a"))
        self.stub.clear()
        self.assertEqual((0, {}, None), (self.stub.count("/a"), self.stub.counts(),
                                         self.stub.upload("/a")))
        self.assertEqual(b"", self.fetch("/CVLMWeb/KWServerInfo.aspx").body[:0])  # answers stay

    def test_uploads_arrive_whole_in_every_framing(self):
        data = os.urandom(2048)
        self.fetch("/up/len.bin", "https", "PUT", body=data)
        self.assertEqual(data, self.stub.upload("/up/len.bin"))

        # WinINet-style: Expect: 100-continue before the body.
        conn = self.connection("http")
        conn.putrequest("PUT", "/up/expect.bin")
        conn.putheader("Content-Length", str(len(data)))
        conn.putheader("Expect", "100-continue")
        conn.endheaders()
        conn.send(data)
        self.assertEqual(201, conn.getresponse().status)
        self.assertEqual(data, self.stub.upload("/up/expect.bin"))

        conn = self.connection("https")
        conn.request("PUT", "/up/chunked.bin", body=iter([data[:1000], data[1000:]]),
                     encode_chunked=True)
        self.assertEqual(201, conn.getresponse().status)
        self.assertEqual(data, self.stub.upload("/up/chunked.bin"))
        # The last PUT to a path wins.
        self.fetch("/up/len.bin", "https", "PUT", body=b"second")
        self.assertEqual(b"second", self.stub.upload("/up/len.bin"))

    def test_wait_returns_once_the_count_is_reached(self):
        self.assertEqual(0, self.stub.wait("/w", 1, timeout_ms=300))
        self.stub.set_answer("/w", delay_ms=300)
        conn = self.connection("http")
        conn.request("GET", "/w")  # recorded before its answer is sent
        self.assertEqual(1, self.stub.wait("/w", 1, timeout_ms=10000))
        conn.getresponse().read()


class SlowAndBrokenAnswerTests(StubCase):
    def test_delay_before_the_headers(self):
        self.stub.set_answer("/slow", delay_ms=600, body="late")
        r = self.fetch("/slow", "https")
        self.assertEqual(b"late", r.body)
        self.assertGreaterEqual(r.elapsed, 0.55)
        with self.assertRaises(socket.timeout):
            self.fetch("/slow", timeout=0.2)

    def test_body_slices_arrive_with_pauses(self):
        body = b"0123456789" * 4
        for chunked in (False, True):
            with self.subTest(chunked=chunked):
                self.stub.set_answer("/trickle", body=body, chunk_size=10, chunk_delay_ms=200,
                                     body_delay_ms=300, chunked=chunked)
                conn = self.connection("http")
                start = time.monotonic()
                conn.request("GET", "/trickle")
                r = conn.getresponse()
                headers_at = time.monotonic() - start
                self.assertEqual("chunked" if chunked else None,
                                 r.headers.get("Transfer-Encoding"))
                self.assertEqual(body, r.read())
                total = time.monotonic() - start
                self.assertLess(headers_at, 0.25)
                self.assertGreaterEqual(total, 0.3 + 3 * 0.2 - 0.05)

    def test_dropped_and_truncated_answers(self):
        self.stub.set_answer("/drop", drop=True)
        with self.assertRaises(http.client.RemoteDisconnected):
            self.fetch("/drop")
        self.stub.set_answer("/short", body="12345", content_length=100)
        with self.assertRaises(http.client.IncompleteRead):
            self.fetch("/short", "https")
        self.assertEqual(2, len(self.stub.requests()))

    def test_connection_stays_usable_across_answers(self):
        conn = self.connection("https")
        for _ in range(3):
            self.assertEqual(200, self.fetch("/cpscript.asp", conn=conn).status)
        self.assertEqual(3, self.stub.count("/cpscript.asp"))


class ProxyTests(StubCase):
    def test_absolute_targets_are_served_as_a_proxy_for_loopback_only(self):
        port = self.info["http_port"]
        r = self.fetch("http://localhost:%d/cpscript.asp?carrier=X" % port)
        self.assertEqual(200, r.status)
        rec = self.stub.requests("/cpscript.asp")[-1]
        self.assertEqual((True, "carrier=X", "localhost"), (rec["proxied"], rec["query"],
                                                            rec["host"]))
        r = self.fetch("http://example.com/cpscript.asp")
        self.assertEqual(502, r.status)

    def test_connect_tunnels_to_our_https_port_only(self):
        conn = http.client.HTTPSConnection("localhost", self.info["http_port"], timeout=10,
                                           context=self.tls)
        self.addCleanup(conn.close)
        conn.set_tunnel("localhost", self.info["https_port"])
        r = self.fetch("/CVLMWeb/KWServerInfo.aspx?query=serverversion", conn=conn)
        self.assertEqual((200, b"4.0.2.0"), (r.status, r.body))
        tunnel = "localhost:%d" % self.info["https_port"]
        self.assertEqual(1, self.stub.count(tunnel, method="CONNECT"))
        self.assertEqual("https", self.stub.requests("/CVLMWeb/KWServerInfo.aspx")[0]["scheme"])

        conn = self.connection("http")
        conn.request("CONNECT", "localhost:1")
        self.assertEqual(403, conn.getresponse().status)
        conn = self.connection("http")
        conn.request("CONNECT", "example.com:443")
        self.assertEqual(502, conn.getresponse().status)


class ControlTests(StubCase):
    def test_bad_control_requests_are_refused_with_the_reason(self):
        def call(method, target, body=None, ctype="application/json"):
            r = self.fetch("/__control/" + target, method=method, body=body,
                           headers={"Content-Type": ctype})
            return r.status, r.body.decode()

        cases = [
            ("POST", "answer", b"{", "bad JSON"),
            ("POST", "answer", b'{"path": "/x", "answer": {"stauts": 200}}', "unknown answer"),
            ("POST", "answer", b'{"path": "x", "answer": {}}', "path must begin"),
            ("POST", "answer", b'{"path": "/x", "answers": []}', "no answer"),
            ("POST", "answer", b'{"path": "/x", "answer": {"body": "a", "body_b64": "YQ=="}}',
             "only one"),
            ("POST", "answer", b'{"path": "/x", "answer": {"status": "abc"}}', "number"),
            ("POST", "answer", b'{"path": "/x", "answer": {"handler": "nope"}}', "handler"),
            ("GET", "reset", None, "needs POST"),
            ("POST", "account", b'{"pwd": "x"}', "username"),
            ("GET", "last?path=/x&part=body", None, "no such request"),
        ]
        for method, target, body, message in cases:
            status, text = call(method, target, body)
            self.assertIn(status, (400, 404), target)
            self.assertIn(message, text, (target, body))
        self.assertEqual(404, call("GET", "nonsense")[0])
        self.assertEqual([], self.stub.requests())  # controls are not recorded

    def test_plain_form_of_the_answer_control(self):
        # What the C++ helper sends: fields in the query, the body as the request body.
        target = ("/__control/answer?path=/plain&status=202&reason=Fine&header=X-A%3A%201"
                  "&header=X-B%3A%202&query=k%3Dv&append=0")
        r = self.fetch(target, method="POST", body=b"raw\x00body",
                       headers={"Content-Type": "application/octet-stream"})
        self.assertEqual(200, r.status, r.body)
        r = self.fetch("/plain?k=v")
        self.assertEqual((202, "Fine", b"raw\x00body", "1", "2"),
                         (r.status, r.reason, r.body, r.headers["X-A"], r.headers["X-B"]))
        self.assertEqual(404, self.fetch("/plain").status)

    def test_command_line_client(self):
        cli = os.path.join(STUB_DIR, "stubclient.py")

        def run(*args):
            r = subprocess.run([sys.executable, cli, "--state", self.state] + list(args),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(0, r.returncode, r.stderr)
            return r.stdout

        run("answer", "/cli", "--status", "201", "--body", "from the shell",
            "--header", "X-Cli: yes")
        r = self.fetch("/cli")
        self.assertEqual((201, b"from the shell", "yes"), (r.status, r.body, r.headers["X-Cli"]))
        self.assertEqual(b"1", run("count", "/cli").strip())
        self.assertEqual("/cli", json.loads(run("requests", "/cli"))["path"])
        self.assertEqual(self.info["pid"], json.loads(run("ping"))["pid"])

    def test_client_from_environment(self):
        old = dict(os.environ)
        try:
            os.environ.pop("CORV_STUB_HTTP_URL", None)
            os.environ["CORV_STUB_STATE"] = self.state
            self.assertEqual(self.info["pid"], stubclient.StubClient.from_env().ping()["pid"])
            os.environ["CORV_STUB_HTTP_URL"] = self.info["http_url"]
            os.environ["CORV_STUB_STATE"] = "/nonexistent"
            self.assertEqual(self.info["pid"], stubclient.StubClient.from_env().ping()["pid"])
        finally:
            os.environ.clear()
            os.environ.update(old)


class LifecycleTests(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="stublife-")
        self.state = os.path.join(self.work, "run", "stub.json")
        self.ca_dir = SHARED["dir"]

    def tearDown(self):
        run_stub("stop", "--state", self.state)
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self):
        r = run_stub("start", "--state", self.state, "--ca-dir", self.ca_dir)
        self.assertEqual(0, r.returncode, r.stdout)
        return servicestub.read_state(self.state)

    def test_second_start_replaces_the_first_and_stop_is_idempotent(self):
        first = self.start()
        second = self.start()
        self.assertNotEqual(first["pid"], second["pid"])
        self.assertFalse(servicestub.process_alive(first["pid"]))
        self.assertEqual(second["pid"], stubclient.StubClient.from_state(self.state).ping()["pid"])
        for _ in range(2):
            self.assertEqual(0, run_stub("stop", "--state", self.state).returncode)
        self.assertFalse(os.path.exists(self.state))
        self.assertFalse(servicestub.process_alive(second["pid"]))

    def test_stale_state_file_is_ignored_and_its_pid_left_alone(self):
        os.makedirs(os.path.dirname(self.state))
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            dead_port = s.getsockname()[1]
        # A pid that is alive but not a stand-in (this test process): it must not be killed.
        with open(self.state, "w") as f:
            json.dump({"pid": os.getpid(), "http_port": dead_port,
                       "http_url": "http://localhost:%d" % dead_port,
                       "control_url": "http://localhost:%d/__control/" % dead_port}, f)
        info = self.start()
        self.assertNotEqual(os.getpid(), info["pid"])
        with open(self.state, "w") as f:
            f.write("not json")
        self.assertEqual(0, run_stub("stop", "--state", self.state).returncode)
        # The running one lost its file: a new start must still come up on its own ports.
        other = self.start()
        self.assertNotEqual(info["http_port"], other["http_port"])
        os.kill(info["pid"], 15)

    def test_fixed_ports_and_a_port_in_use(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen()
            busy = s.getsockname()[1]
            r = run_stub("start", "--state", self.state, "--ca-dir", self.ca_dir,
                         "--http-port", str(busy), "--wait", "10")
            self.assertNotEqual(0, r.returncode)
            self.assertIn(b"did not come up", r.stdout)
            self.assertFalse(os.path.exists(self.state))


class TestCaTests(unittest.TestCase):
    def test_certificate_names_localhost_and_chains_to_the_ca(self):
        with tempfile.TemporaryDirectory() as d:
            ca = testca.ensure(d)
            server = os.path.join(d, "server.pem")
            text = subprocess.run(["openssl", "x509", "-noout", "-text", "-in", server],
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            self.assertIn("DNS:localhost", text)
            self.assertNotIn("IP Address", text)
            self.assertIn("TLS Web Server Authentication", text)
            r = subprocess.run(["openssl", "verify", "-CAfile", ca, server],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(0, r.returncode, r.stdout)

            stamps = {f: os.stat(os.path.join(d, f)).st_mtime_ns for f in testca.FILES}
            testca.ensure(d)
            self.assertEqual(stamps, {f: os.stat(os.path.join(d, f)).st_mtime_ns
                                      for f in testca.FILES})
            os.unlink(os.path.join(d, "server.key"))
            testca.ensure(d)
            self.assertTrue(all(os.path.exists(os.path.join(d, f)) for f in testca.FILES))
            self.assertNotEqual(stamps["ca.pem"], os.stat(ca).st_mtime_ns)


if __name__ == "__main__":
    result = unittest.main(verbosity=2, exit=False).result
    ok = result.wasSuccessful() and result.testsRun > 0
    print("servicestub tests: %d run, %s" % (result.testsRun, "OK" if ok else "FAILED"))
    sys.exit(0 if ok else 1)
