#!/usr/bin/env python3
"""Loopback stand-in for the service's web server and the login server, for tests.

  servicestub.py start --state FILE --ca-dir DIR   start one in the background (stopping a stale
                                                   one named by FILE first), wait until it answers
  servicestub.py stop --state FILE                 stop the one named by FILE (nothing running: ok)
  servicestub.py serve --state FILE --ca-dir DIR   run in the foreground (what `start` runs)

It listens on 127.0.0.1 (and on ::1 with the same port where the host has it, because "localhost"
may resolve there first) with one HTTP and one HTTPS port, both free ports unless given. The HTTPS
certificate names DNS:localhost and is signed by the test CA of testca.py. Once listening it
writes FILE (JSON: pid, ports, URLs). The test controls live under /__control/ on both ports;
README.md in this folder documents them. Python standard library only.
"""
import argparse
import base64
import errno
import json
import os
import select
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import testca  # noqa: E402

CONTROL = "/__control/"
LOOPBACK_NAMES = ("localhost", "127.0.0.1", "::1", "[::1]")
# Further host names that the proxy serves as its own (--serve-host: the blank-page host).
SERVED_HOSTS = set()

DEFAULT_CLIENT_CONFIG = """<?xml version="1.0" encoding="utf-8"?>
<ClientConfig>
  <MinimumVersion>1.0.0.0</MinimumVersion>
  <AutoUpdate>
    <Version>1.0.0.0</Version>
    <Enable DOVLumen="0" Standard="0" Network="0">0</Enable>
    <UpdateProgram ServerName="CorvSetup.exe" LocalName="CorvSetup.exe"/>
  </AutoUpdate>
  <BookRoll>
    <ServerName>https://localhost</ServerName>
  </BookRoll>
</ClientConfig>
"""
DEFAULT_SERVER_VERSION = "4.0.2.0"
# The playback script that handler "playback" serves: run by the client's bootstrap, it posts
# every argument of its script host's command line (percent-encoded as UTF-8, one per line) to
# /played on the server it came from.
PLAYBACK_SCRIPT = (
    "// playback script of the service stand-in: reports its arguments\r\n"
    "var playedArgs = [], playedAll = WScript.Arguments;\r\n"
    "for (var playedN = 0; playedN < playedAll.length; playedN++)\r\n"
    "    playedArgs.push(encodeURIComponent(playedAll.Item(playedN)));\r\n"
    "var playedReport = new ActiveXObject(\"Microsoft.XMLHTTP\");\r\n"
    "playedReport.open(\"POST\", \"%s\", false);\r\n"
    "playedReport.send(playedArgs.join(\"\\n\"));\r\n")
DEFAULT_REQUEST_PAGE = "<html><body>request page of the service stand-in</body></html>\r\n"
DEFAULT_BOOKROLL_PAGE = "<html><body>book-roll page of the service stand-in</body></html>\r\n"
DEFAULT_BLANK_PAGE = "<html><head><title>Blank</title></head><body></body></html>\r\n"
LOGIN_REFUSED = "LOGIN FAILED"

ANSWER_KEYS = {"status", "reason", "headers", "body", "body_b64", "body_file", "encoding",
               "delay_ms", "body_delay_ms", "chunk_size", "chunk_delay_ms", "chunked", "drop",
               "close", "content_length", "handler"}
HANDLERS = ("login", "carriers", "upload", "playback", "basic")
BASIC_REFUSED = "<html><head><title>401 Unauthorized</title></head><body>Logon required</body></html>"


class ControlError(Exception):
    """A bad control request: answered with 400 and the message."""


def _int(value, name, minimum=0):
    try:
        n = int(value)
    except (TypeError, ValueError):
        raise ControlError("%s must be a number" % name)
    if n < minimum:
        raise ControlError("%s must be at least %d" % (name, minimum))
    return n


def _bool(value):
    if isinstance(value, bool):
        return value
    return str(value).strip().lower() in ("1", "true", "yes", "on")


def make_answer(fields, raw_body=None):
    """Checks an answer description and turns it into the form the handler serves.

    fields is the JSON object of the control API (see README.md); raw_body, when given, is the body
    (the plain form of /__control/answer sends the body as the request body)."""
    if not isinstance(fields, dict):
        raise ControlError("an answer must be a JSON object")
    unknown = set(fields) - ANSWER_KEYS
    if unknown:
        raise ControlError("unknown answer fields: %s" % ", ".join(sorted(unknown)))
    a = {
        "status": _int(fields.get("status", 200), "status", 100),
        "reason": fields.get("reason"),
        "headers": [],
        "delay_ms": _int(fields.get("delay_ms", 0), "delay_ms"),
        "body_delay_ms": _int(fields.get("body_delay_ms", 0), "body_delay_ms"),
        "chunk_size": _int(fields.get("chunk_size", 0), "chunk_size"),
        "chunk_delay_ms": _int(fields.get("chunk_delay_ms", 0), "chunk_delay_ms"),
        "chunked": _bool(fields.get("chunked", False)),
        "drop": _bool(fields.get("drop", False)),
        "close": _bool(fields.get("close", False)),
        "content_length": None,
        "handler": fields.get("handler"),
    }
    if a["status"] > 999:
        raise ControlError("status must have three digits")
    if a["handler"] is not None and a["handler"] not in HANDLERS:
        raise ControlError("handler must be one of %s" % ", ".join(HANDLERS))
    if fields.get("content_length") is not None:
        a["content_length"] = _int(fields["content_length"], "content_length")
    headers = fields.get("headers") or []
    if isinstance(headers, dict):
        headers = list(headers.items())
    for h in headers:
        if isinstance(h, str):
            name, sep, value = h.partition(":")
            if not sep:
                raise ControlError("a header must read 'Name: value'")
            h = (name.strip(), value.strip())
        if len(h) != 2 or not str(h[0]) or any(c in str(h[0]) + str(h[1]) for c in "\r\n"):
            raise ControlError("bad header %r" % (h,))
        a["headers"].append((str(h[0]), str(h[1])))
    sources = [k for k in ("body", "body_b64", "body_file") if fields.get(k) is not None]
    if raw_body is not None and sources:
        raise ControlError("the body is given twice")
    if len(sources) > 1:
        raise ControlError("give only one of body, body_b64 and body_file")
    if raw_body is not None:
        a["body"] = raw_body
    elif fields.get("body") is not None:
        try:
            a["body"] = str(fields["body"]).encode(fields.get("encoding") or "utf-8")
        except (LookupError, UnicodeEncodeError) as e:
            raise ControlError("body: %s" % e)
    elif fields.get("body_b64") is not None:
        try:
            a["body"] = base64.b64decode(fields["body_b64"], validate=True)
        except ValueError as e:
            raise ControlError("body_b64: %s" % e)
    elif fields.get("body_file") is not None:
        try:
            with open(fields["body_file"], "rb") as f:
                a["body"] = f.read()
        except OSError as e:
            raise ControlError("body_file: %s" % e)
    else:
        a["body"] = b""
    return a


class Rule:
    """The answers for one path: served in order, the last one again once the list is used up."""

    def __init__(self, answers):
        self.answers = list(answers)
        self.next = 0

    def take(self):
        a = self.answers[min(self.next, len(self.answers) - 1)]
        self.next += 1
        return a


class StubState:
    """Everything the test controls: answers per path, the request record, uploads and accounts."""

    def __init__(self):
        self.lock = threading.Condition()
        self.stopping = threading.Event()
        self.reset(defaults=True)

    # -- set-up --------------------------------------------------------------------------------
    def reset(self, defaults=True):
        with self.lock:
            self.rules = {}          # (method or "*", path, query or None) -> Rule
            self.prefix_rules = {}   # (method or "*", prefix) -> Rule
            self.accounts = {}
            self.records = []
            self.uploads = {}
            self.seq = 0
            if defaults:
                self._install_defaults()
            self.lock.notify_all()

    def _install_defaults(self):
        def text(body, ctype):
            return make_answer({"body": body, "headers": {"Content-Type": ctype}})

        self.rules[("*", "/Corvanelink/Client/ClientConfig.xml", None)] = Rule(
            [text(DEFAULT_CLIENT_CONFIG, "text/xml; charset=utf-8")])
        self.rules[("*", "/CVLMWeb/KWServerInfo.aspx", None)] = Rule(
            [text(DEFAULT_SERVER_VERSION, "text/plain")])
        self.rules[("*", "/cpscript.asp", None)] = Rule([make_answer({"handler": "playback"})])
        self.rules[("POST", "/played", None)] = Rule([make_answer({"handler": "upload"})])
        # The request queue's pages: the request page takes ?KEY=..., the book-roll page
        # ?path=...&productcode=...; the request page posts the request's content back.
        self.rules[("*", "/", None)] = Rule([text(DEFAULT_REQUEST_PAGE, "text/html")])
        self.rules[("*", "/BookRoll/", None)] = Rule([text(DEFAULT_BOOKROLL_PAGE, "text/html")])
        self.rules[("*", "/blank.html", None)] = Rule([text(DEFAULT_BLANK_PAGE, "text/html")])
        self.rules[("POST", "/request/content", None)] = Rule([make_answer({"handler": "upload"})])
        for base in ("/CVLMWeb", "/CVLM"):
            self.rules[("*", base + "/CVLMLogin.aspx", None)] = Rule(
                [make_answer({"handler": "login"})])
            self.rules[("*", base + "/CVLMGetCarrierLogin.aspx", None)] = Rule(
                [make_answer({"handler": "carriers"})])
        self.prefix_rules[("PUT", "/")] = Rule([make_answer({"handler": "upload"})])

    def set_answers(self, path, answers, method=None, query=None, append=False):
        if not path or not path.startswith("/"):
            raise ControlError("path must begin with /")
        if not answers:
            raise ControlError("no answer given")
        method = (method or "*").upper()
        with self.lock:
            if path.endswith("*"):
                key, table = (method, path[:-1]), self.prefix_rules
                if query is not None:
                    raise ControlError("a prefix rule cannot match a query")
            else:
                key, table = (method, path, query), self.rules
            if append and key in table:
                table[key].answers.extend(answers)
            else:
                table[key] = Rule(answers)

    def add_account(self, fields):
        if not isinstance(fields, dict) or not fields.get("username"):
            raise ControlError("an account needs a username")
        unknown = set(fields) - {"username", "pwd", "role", "carriers", "refusal"}
        if unknown:
            raise ControlError("unknown account fields: %s" % ", ".join(sorted(unknown)))
        with self.lock:
            self.accounts[str(fields["username"])] = {
                "pwd": str(fields.get("pwd", "")),
                "role": str(fields.get("role", "User")),
                "carriers": str(fields.get("carriers", "<SSODB></SSODB>")),
                "refusal": str(fields.get("refusal", LOGIN_REFUSED)),
            }

    # -- serving -------------------------------------------------------------------------------
    def find_answer(self, method, path, query):
        """The next answer for a request, or None when no rule matches."""
        unquoted = urllib.parse.unquote(path)
        with self.lock:
            for p in dict.fromkeys((path, unquoted)):
                for key in ((method, p, query), ("*", p, query), (method, p, None), ("*", p, None)):
                    rule = self.rules.get(key)
                    if rule:
                        return rule.take()
            best = None
            for (m, prefix), rule in self.prefix_rules.items():
                if m in (method, "*") and (path.startswith(prefix) or unquoted.startswith(prefix)):
                    rank = (len(prefix), m != "*")
                    if best is None or rank > best[0]:
                        best = (rank, rule)
            return best[1].take() if best else None

    def record(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            self.records.append(entry)
            if entry["method"] == "PUT":
                self.uploads[entry["path"]] = entry.pop("_body")
            else:
                entry.pop("_body")
            self.lock.notify_all()
        return entry

    def store_upload(self, path, body):
        """The upload handler on a method other than PUT stores the body as the path's upload."""
        with self.lock:
            self.uploads[path] = body

    def finish(self, entry, status, completed):
        with self.lock:
            entry["answer_status"] = status
            entry["completed"] = completed

    def login_answer(self, query, carriers):
        params = parse_login_query(query)
        user, pwd = params.get("username"), params.get("pwd")
        with self.lock:
            account = self.accounts.get(user) if user is not None else None
            if account and account["pwd"] == pwd:
                return account["carriers"] if carriers else "ZEPLOGINSUCCEEDED:" + account["role"]
            return account["refusal"] if account else LOGIN_REFUSED

    def basic_login(self, authorization):
        """Whether an Authorization header carries "Basic" and an account's name and password."""
        scheme, _, token = (authorization or "").strip().partition(" ")
        if scheme.lower() != "basic":
            return False
        try:
            text = base64.b64decode(token.strip(), validate=True).decode("cp1252")
        except (ValueError, UnicodeDecodeError):
            return False
        user, sep, pwd = text.partition(":")
        with self.lock:
            account = self.accounts.get(user)
            return bool(sep) and account is not None and account["pwd"] == pwd

    def matching(self, path=None, method=None):
        with self.lock:
            return [r for r in self.records
                    if (path is None or r["path"] == path)
                    and (method is None or r["method"] == method.upper())]

    def wait_count(self, path, count, timeout, method=None):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                n = len(self.matching(path, method))
                left = deadline - time.monotonic()
                if n >= count or left <= 0 or self.stopping.is_set():
                    return n
                self.lock.wait(min(left, 0.5))

    def pause(self, ms):
        """Sleeps for a slow answer; cut short when the server stops."""
        if ms > 0:
            self.stopping.wait(ms / 1000.0)


def parse_login_query(query):
    """name=value pairs of a login page's query (the first value wins), each percent-decoded with
    "+" as a blank and read as cp1252, the code page the client's texts are in."""
    params = {}
    for part in (query or "").split("&"):
        name, _, value = part.partition("=")
        if name and name not in params:
            raw = urllib.parse.unquote_to_bytes(value.replace("+", " "))
            params[name] = raw.decode("cp1252", "replace")
    return params


class StubHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "CorvServiceStub/1.0"
    # Closes idle keep-alive connections and stalled uploads; slow answers are not affected.
    timeout = 120

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.do_handshake()

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s %s\n" % (time.strftime("%H:%M:%S"), self.server.scheme,
                                         fmt % args))

    # Every method goes through one handler.
    def do_GET(self):
        self.serve()

    do_HEAD = do_POST = do_PUT = do_DELETE = do_OPTIONS = do_PATCH = do_GET

    def do_CONNECT(self):
        self.serve(connect=True)

    # -- request ---------------------------------------------------------------------------------
    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            parts = []
            while True:
                line = self.rfile.readline(1024)
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(parts)
                parts.append(self.rfile.read(size))
                self.rfile.readline(1024)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def split_target(self):
        """(path, query, proxied, host) of the request target; an absolute URL means we are
        being used as a proxy."""
        target = self.path
        if "://" in target.split("?", 1)[0]:
            u = urllib.parse.urlsplit(target)
            return (u.path or "/"), (u.query if "?" in target else None), True, u.hostname or ""
        path, sep, query = target.partition("?")
        return path, (query if sep else None), False, self.headers.get("Host", "")

    def serve(self, connect=False):
        try:
            body = self.read_body()
        except (ValueError, OSError):
            self.send_error(400, "Bad request body")
            return
        if connect:
            path, query, proxied, host = self.path, None, True, self.path.rsplit(":", 1)[0]
        else:
            path, query, proxied, host = self.split_target()
        if path.startswith(CONTROL) and (not proxied or host.lower() in LOOPBACK_NAMES):
            self.control(path[len(CONTROL):], query, body)
            return
        entry = self.server.state.record({
            "time": time.time(), "scheme": self.server.scheme, "method": self.command,
            "target": self.path, "path": path, "query": query, "version": self.request_version,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"), "body_b64": base64.b64encode(body).decode("ascii"),
            "body_length": len(body), "proxied": proxied, "host": host,
            "answer_status": None, "completed": False, "_body": body,
        })
        if proxied and host.lower() not in LOOPBACK_NAMES and host.lower() not in SERVED_HOSTS:
            # Never reach beyond the loopback interface, whatever a client asks for.
            self.answer(entry, make_answer({"status": 502, "body": "loopback only"}))
            return
        if connect:
            self.tunnel(entry)
            return
        a = self.server.state.find_answer(self.command, path, query)
        if a is None:
            a = make_answer({"status": 404, "body": "Not found: %s" % path,
                             "headers": {"Content-Type": "text/plain"}})
        elif a["handler"]:
            if a["handler"] == "upload":
                self.server.state.store_upload(path, body)
            a = self.run_handler(a, query)
        self.answer(entry, a)

    def basic_answer(self, a):
        """The answer itself once an account's credentials arrive; until then 401 asking for them
        (with the answer's other headers, so that X-Stand-In reaches the browser stand-in)."""
        if self.server.state.basic_login(self.headers.get("Authorization")):
            return a
        a = dict(a)
        a["status"], a["reason"] = 401, None
        a["body"] = BASIC_REFUSED.encode("ascii")
        a["headers"] = [(k, v) for k, v in a["headers"] if k.lower() != "content-type"] + [
            ("WWW-Authenticate", 'Basic realm="Corvanelink carrier"'), ("Content-Type", "text/html")]
        return a

    def run_handler(self, a, query):
        a = dict(a)
        if a["handler"] == "upload":
            a["status"] = a["status"] if a["status"] != 200 else 201
        elif a["handler"] == "playback":
            report = "%s://%s/played" % (self.server.scheme, self.headers.get("Host", "localhost"))
            a["body"] = (PLAYBACK_SCRIPT % report).encode("utf-8")
            if not any(k.lower() == "content-type" for k, _ in a["headers"]):
                a["headers"] = a["headers"] + [("Content-Type", "text/plain")]
        elif a["handler"] == "basic":
            return self.basic_answer(a)
        else:
            text = self.server.state.login_answer(query, a["handler"] == "carriers")
            a["body"] = text.encode("cp1252", "replace")
            if not any(k.lower() == "content-type" for k, _ in a["headers"]):
                a["headers"] = a["headers"] + [("Content-Type", "text/plain")]
        return a

    # -- answer ----------------------------------------------------------------------------------
    def answer(self, entry, a):
        state = self.server.state
        completed = False
        try:
            state.pause(a["delay_ms"])
            if a["drop"]:
                self.close_connection = True
                return
            body = a["body"]
            self.send_response(a["status"], a["reason"])
            for k, v in a["headers"]:
                self.send_header(k, v)
            length = a["content_length"]
            if a["chunked"]:
                self.send_header("Transfer-Encoding", "chunked")
            elif self.command != "HEAD" or length is not None or body:
                self.send_header("Content-Length", str(len(body) if length is None else length))
            if a["close"] or (length is not None and length != len(body)):
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            writes = (self.body_writes(body, a)
                      if self.command != "HEAD" and a["status"] not in (204, 304) else None)
            # The record says the answer went out whole before its last bytes do: a client that
            # has the whole answer and asks for the record at once must find it finished (the
            # finally below puts it back if that write fails).
            if not writes:
                state.finish(entry, a["status"], True)
            self.wfile.flush()
            if writes is not None:
                state.pause(a["body_delay_ms"])
            for i, (pause_first, data) in enumerate(writes or ()):
                if pause_first:
                    state.pause(a["chunk_delay_ms"])
                if i == len(writes) - 1:
                    state.finish(entry, a["status"], True)
                self.wfile.write(data)
                self.wfile.flush()
            completed = True
        except (OSError, ssl.SSLError):
            self.close_connection = True
        finally:
            state.finish(entry, a["status"], completed)

    @staticmethod
    def body_writes(body, a):
        """The writes of an answer's body: (whether the chunk pause comes first, bytes)."""
        size = a["chunk_size"] or len(body) or 1
        slices = [body[i:i + size] for i in range(0, len(body), size)]
        if not a["chunked"]:
            return [(i > 0, part) for i, part in enumerate(slices)]
        writes = [(i > 0, b"%x\r\n%s\r\n" % (len(part), part)) for i, part in enumerate(slices)]
        return writes + [(False, b"0\r\n\r\n")]

    def tunnel(self, entry):
        """CONNECT to one of our own ports: the client then speaks TLS through us."""
        host, _, port = self.path.rpartition(":")
        ports = (self.server.ports.get("http"), self.server.ports.get("https"))
        if self.server.scheme != "http" or not port.isdigit() or int(port) not in ports:
            self.answer(entry, make_answer({"status": 403, "body": "tunnels go to this server only"}))
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        except OSError:
            self.answer(entry, make_answer({"status": 502, "body": "no tunnel"}))
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        self.server.state.finish(entry, 200, True)
        self.close_connection = True
        client = self.connection
        pending = self.rfile.peek() if hasattr(self.rfile, "peek") else b""
        if pending:
            upstream.sendall(self.rfile.read(len(pending)))
        try:
            socks = [client, upstream]
            while not self.server.state.stopping.is_set():
                ready, _, _ = select.select(socks, [], [], 1.0)
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is client else client).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()

    # -- control API ---------------------------------------------------------------------------
    def control(self, verb, query, body):
        params = dict(urllib.parse.parse_qsl(query or "", keep_blank_values=True))
        state = self.server.state
        try:
            js = None
            if self.headers.get("Content-Type", "").split(";")[0].strip() == "application/json":
                try:
                    js = json.loads(body.decode("utf-8") or "{}")
                except ValueError as e:
                    raise ControlError("bad JSON: %s" % e)
                if not isinstance(js, dict):
                    raise ControlError("the JSON body must be an object")
            get = (js or {}).get
            verb = verb.rstrip("/")
            if verb == "ping":
                return self.reply_json(self.server.info())
            if verb in ("reset", "clear", "answer", "account", "shutdown") and \
                    self.command != "POST":
                raise ControlError("%s needs POST" % verb)
            if verb == "reset":
                state.reset(defaults=_bool(get("defaults", params.get("defaults", "1"))))
                return self.reply_text("ok")
            if verb == "clear":
                with state.lock:
                    state.records, state.uploads = [], {}
                return self.reply_text("ok")
            if verb == "answer":
                if js is not None:
                    answers = js.get("answers")
                    if answers is None and "answer" in js:
                        answers = [js["answer"]]
                    if not isinstance(answers, list):
                        raise ControlError("give answer (an object) or answers (a list)")
                    made = [make_answer(x) for x in answers]
                    state.set_answers(js.get("path"), made, js.get("method"), js.get("query"),
                                      _bool(js.get("append", False)))
                else:
                    fields = {k: v for k, v in params.items() if k in ANSWER_KEYS}
                    fields["headers"] = [v for k, v in urllib.parse.parse_qsl(
                        query or "", keep_blank_values=True) if k == "header"]
                    given = any(k in fields for k in ("body", "body_b64", "body_file"))
                    raw = body if body or not given else None
                    state.set_answers(params.get("path"), [make_answer(fields, raw)],
                                      params.get("method"), params.get("query"),
                                      _bool(params.get("append", "0")))
                return self.reply_text("ok")
            if verb == "account":
                state.add_account(js if js is not None else params)
                return self.reply_text("ok")
            if verb == "requests":
                recs = state.matching(params.get("path"), params.get("method"))
                return self.reply_json({"requests": recs})
            if verb == "count":
                return self.reply_text(str(len(state.matching(params.get("path") or None,
                                                               params.get("method") or None))))
            if verb == "counts":
                counts = {}
                for r in state.matching():
                    counts[r["path"]] = counts.get(r["path"], 0) + 1
                return self.reply_json(counts)
            if verb == "wait":
                n = state.wait_count(params.get("path"), _int(params.get("count", 1), "count"),
                                     _int(params.get("timeout_ms", 10000), "timeout_ms") / 1000.0,
                                     params.get("method"))
                return self.reply_text(str(n))
            if verb == "last":
                recs = state.matching(params.get("path"), params.get("method"))
                if not recs:
                    return self.reply(404, b"no such request", "text/plain")
                return self.reply(200, last_part(recs[-1], params.get("part", "target")),
                                  "application/octet-stream")
            if verb == "upload":
                with state.lock:
                    data = state.uploads.get(params.get("path"))
                if data is None:
                    return self.reply(404, b"no upload to that path", "text/plain")
                return self.reply(200, data, "application/octet-stream")
            if verb == "shutdown":
                self.reply_text("bye")
                self.server.stop_all()
                return None
            return self.reply(404, b"unknown control " + verb.encode(), "text/plain")
        except ControlError as e:
            return self.reply(400, str(e).encode(), "text/plain")

    def reply(self, status, data, ctype):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def reply_text(self, text):
        self.reply(200, text.encode("utf-8"), "text/plain; charset=utf-8")

    def reply_json(self, obj):
        self.reply(200, json.dumps(obj).encode("utf-8"), "application/json")


def last_part(record, part):
    """One part of a recorded request as bytes, for callers that cannot read JSON."""
    if part == "body":
        return base64.b64decode(record["body_b64"])
    if part.startswith("header:"):
        name = part[len("header:"):].lower()
        for k, v in record["headers"]:
            if k.lower() == name:
                return v.encode("latin-1", "replace")
        return b""
    if part == "headers":
        return "".join("%s: %s\r\n" % (k, v) for k, v in record["headers"]).encode("latin-1",
                                                                                     "replace")
    if part in ("method", "path", "target", "scheme", "version", "host"):
        return record[part].encode("latin-1", "replace")
    if part == "query":
        return (record["query"] or "").encode("latin-1", "replace")
    if part in ("proxied", "completed"):
        return b"1" if record[part] else b"0"
    if part in ("answer_status", "seq", "body_length"):
        return str(record[part]).encode()
    raise ControlError("unknown part %s" % part)


class StubServer(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, address, family, scheme, state, group, ssl_context=None):
        self.address_family = family
        self.scheme = scheme
        self.state = state
        self.group = group
        self.ssl_context = ssl_context
        super().__init__(address, StubHandler)

    @property
    def ports(self):
        return self.group.ports

    def info(self):
        return self.group.info()

    def stop_all(self):
        self.group.stop()

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        # Not HTTPServer.server_bind: its name lookup of the address can wait on DNS.
        socketserver.TCPServer.server_bind(self)
        self.server_name = "localhost"
        self.server_port = self.server_address[1]

    def get_request(self):
        sock, addr = self.socket.accept()
        if self.ssl_context:
            # The handshake runs on the connection's own thread (StubHandler.setup).
            sock = self.ssl_context.wrap_socket(sock, server_side=True,
                                                do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        e = sys.exc_info()[1]
        sys.stderr.write("%s %s connection from %s ended: %r\n" % (
            time.strftime("%H:%M:%S"), self.scheme, client_address[0], e))


class StubGroup:
    """The listening sockets of one stand-in (HTTP and HTTPS, IPv4 and, where present, IPv6)."""

    def __init__(self, state, ssl_context, http_port=0, https_port=0):
        self.state = state
        self.servers = []
        self.ports = {}
        self.threads = []
        for scheme, wanted, ctx in (("http", http_port, None), ("https", https_port, ssl_context)):
            self._bind(scheme, wanted, ctx)

    def _bind(self, scheme, wanted, ctx):
        for _ in range(20):
            v4 = StubServer(("127.0.0.1", wanted), socket.AF_INET, scheme, self.state, self, ctx)
            port = v4.server_address[1]
            try:
                v6 = StubServer(("::1", port, 0, 0), socket.AF_INET6, scheme, self.state, self,
                                ctx)
            except OSError as e:
                if e.errno == errno.EADDRINUSE and not wanted:
                    v4.server_close()
                    continue  # someone has that port on ::1: pick another one
                v6 = None     # no IPv6 loopback on this host
            self.servers += [s for s in (v4, v6) if s]
            self.ports[scheme] = port
            return
        raise OSError("no free %s port with both loopback addresses" % scheme)

    def info(self):
        http, https = self.ports["http"], self.ports["https"]
        return {"pid": os.getpid(), "http_port": http, "https_port": https,
                "http_url": "http://localhost:%d" % http,
                "https_url": "https://localhost:%d" % https,
                "control_url": "http://localhost:%d%s" % (http, CONTROL),
                "ipv6": len(self.servers) > 2}

    def start(self):
        for s in self.servers:
            t = threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2},
                                 daemon=True)
            t.start()
            self.threads.append(t)

    def stop(self):
        self.state.stopping.set()
        with self.state.lock:
            self.state.lock.notify_all()

    def close(self):
        stoppers = [threading.Thread(target=s.shutdown) for s in self.servers]
        for t in stoppers:
            t.start()
        for t in stoppers:
            t.join()
        for s in self.servers:
            s.server_close()


def make_ssl_context(ca_dir):
    testca.ensure(ca_dir)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(os.path.join(ca_dir, "server.pem"), os.path.join(ca_dir, "server.key"))
    return ctx


def write_json_atomically(path, obj):
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w") as f:
        json.dump(obj, f, indent=1)
    os.replace(tmp, path)


def serve(args):
    SERVED_HOSTS.update(h.lower() for h in args.serve_host)
    state = StubState()
    group = StubGroup(state, make_ssl_context(args.ca_dir), args.http_port, args.https_port)
    signal.signal(signal.SIGTERM, lambda *_: group.stop())
    signal.signal(signal.SIGINT, lambda *_: group.stop())
    group.start()
    info = dict(group.info(), ca_file=os.path.join(os.path.abspath(args.ca_dir), "ca.pem"),
                state_file=os.path.abspath(args.state))
    os.makedirs(os.path.dirname(os.path.abspath(args.state)), exist_ok=True)
    write_json_atomically(args.state, info)
    sys.stderr.write("service stand-in %d: %s %s\n" % (os.getpid(), info["http_url"],
                                                        info["https_url"]))
    sys.stderr.flush()
    while not state.stopping.wait(1.0):
        pass
    group.close()
    # Leave a newer stand-in's file alone.
    if read_state(args.state).get("pid") == os.getpid():
        try:
            os.unlink(args.state)
        except OSError:
            pass
    return 0


# -- start and stop -------------------------------------------------------------------------------
def read_state(path):
    try:
        with open(path) as f:
            info = json.load(f)
        return info if isinstance(info, dict) else {}
    except (OSError, ValueError):
        return {}


def is_our_process(pid, state_file):
    """True when pid is a stand-in serving state_file: a stale file may name a reused pid."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        return False
    text = b" ".join(argv)
    return b"servicestub.py" in text and b"serve" in argv and \
        os.path.abspath(state_file).encode() in argv


def process_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def ping(url, cafile=None, timeout=2.0):
    """The stand-in's ping answer at url (http or https), or None."""
    import urllib.request
    handlers = [urllib.request.ProxyHandler({})]
    if url.startswith("https"):
        handlers.append(urllib.request.HTTPSHandler(
            context=ssl.create_default_context(cafile=cafile)))
    opener = urllib.request.build_opener(*handlers)
    try:
        with opener.open(url.rstrip("/") + CONTROL + "ping", timeout=timeout) as r:
            return json.loads(r.read().decode("utf-8"))
    except (OSError, ValueError):
        return None


def stop(state_file, quiet=False):
    info = read_state(state_file)
    pid = info.get("pid")
    if not isinstance(pid, int) or not is_our_process(pid, state_file):
        if info and not quiet:
            print("servicestub: removing the stale state file", state_file)
        _unlink(state_file)
        return 0
    import urllib.request
    try:
        req = urllib.request.Request(info["control_url"] + "shutdown", data=b"", method="POST")
        urllib.request.build_opener(urllib.request.ProxyHandler({})).open(req, timeout=5).read()
    except (OSError, KeyError):
        os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 10
    while process_alive(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    if process_alive(pid) and is_our_process(pid, state_file):
        os.kill(pid, signal.SIGKILL)
    _unlink(state_file)
    if not quiet:
        print("servicestub: stopped", pid)
    return 0


def _unlink(path):
    try:
        os.unlink(path)
    except OSError:
        pass


def start(args):
    state_file = os.path.abspath(args.state)
    stop(state_file, quiet=False)      # a stand-in left over from an earlier run
    testca.ensure(args.ca_dir)
    os.makedirs(os.path.dirname(state_file), exist_ok=True)
    log_path = os.path.splitext(state_file)[0] + ".log"
    cmd = [sys.executable, os.path.abspath(__file__), "serve", "--state", state_file,
           "--ca-dir", os.path.abspath(args.ca_dir),
           "--http-port", str(args.http_port), "--https-port", str(args.https_port)]
    for host in args.serve_host:
        cmd += ["--serve-host", host]
    with open(log_path, "wb") as log:
        # Detached and without our pipes: ctest waits for a test's output pipes to close.
        child = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 start_new_session=True, close_fds=True)
    deadline = time.monotonic() + args.wait
    cafile = os.path.join(os.path.abspath(args.ca_dir), "ca.pem")
    while time.monotonic() < deadline:
        if child.poll() is not None:
            break
        info = read_state(state_file)
        if info.get("pid") == child.pid and ping(info["http_url"]) and \
                ping(info["https_url"], cafile):
            print("servicestub: running, pid %d, %s and %s" % (child.pid, info["http_url"],
                                                              info["https_url"]))
            return 0
        time.sleep(0.1)
    print("servicestub: the stand-in did not come up; its log %s says:" % log_path)
    with open(log_path, "rb") as f:
        sys.stdout.write(f.read()[-4000:].decode(errors="replace"))
    if child.poll() is None:
        child.kill()
    _unlink(state_file)
    return 1


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("verb", choices=("start", "stop", "serve"))
    p.add_argument("--state", default=os.environ.get("CORV_STUB_STATE"),
                   help="state file (JSON) naming the running stand-in (default: $CORV_STUB_STATE)")
    p.add_argument("--ca-dir", help="folder of the test CA (testca.py)")
    p.add_argument("--http-port", type=int, default=0)
    p.add_argument("--https-port", type=int, default=0)
    p.add_argument("--serve-host", action="append", default=[],
                   help="a further host name that the proxy serves as its own (repeatable)")
    p.add_argument("--wait", type=float, default=60.0, help="seconds `start` waits for it")
    a = p.parse_args()
    if not a.state:
        p.error("--state or CORV_STUB_STATE names the state file")
    if a.verb == "stop":
        return stop(a.state)
    if not a.ca_dir:
        p.error("%s needs --ca-dir" % a.verb)
    if a.verb == "start":
        return start(a)
    return serve(a)


if __name__ == "__main__":
    sys.exit(main())
