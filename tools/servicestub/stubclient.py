#!/usr/bin/env python3
"""Client of the service stand-in's control API, for Python tests and the command line.

In a test:
    from stubclient import StubClient
    stub = StubClient.from_env()          # CORV_STUB_HTTP_URL, else the file CORV_STUB_STATE
    stub.reset()
    stub.set_answer("/Corvanelink/Client/ClientConfig.xml", body="<x/>", status=200)
    ... run the client ...
    assert stub.count("/Corvanelink/Client/ClientConfig.xml") == 1

From a shell (the state file is build/servicestub/stub.json under the fixture):
    stubclient.py --state FILE ping | reset | clear | counts
    stubclient.py --state FILE answer PATH [--status N] [--body TEXT | --body-file F]
                                      [--header 'Name: value'] [--delay-ms N] [--append]
    stubclient.py --state FILE requests [PATH]
    stubclient.py --state FILE count PATH
    stubclient.py --state FILE upload PATH
"""
import argparse
import base64
import json
import os
import sys
import urllib.error
import urllib.parse
import urllib.request


class StubError(Exception):
    pass


class StubClient:
    def __init__(self, http_url, https_url=None, ca_file=None):
        self.http_url = http_url.rstrip("/")
        self.https_url = (https_url or "").rstrip("/") or None
        self.ca_file = ca_file
        # Never through a proxy of the environment: the stand-in is on loopback.
        self._opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    @classmethod
    def from_state(cls, state_file):
        with open(state_file) as f:
            info = json.load(f)
        return cls(info["http_url"], info.get("https_url"), info.get("ca_file"))

    @classmethod
    def from_env(cls):
        if os.environ.get("CORV_STUB_HTTP_URL"):
            return cls(os.environ["CORV_STUB_HTTP_URL"], os.environ.get("CORV_STUB_HTTPS_URL"),
                       os.environ.get("CORV_STUB_CA_FILE"))
        if os.environ.get("CORV_STUB_STATE"):
            return cls.from_state(os.environ["CORV_STUB_STATE"])
        raise StubError("no service stand-in: CORV_STUB_HTTP_URL and CORV_STUB_STATE are unset")

    # -- plumbing ----------------------------------------------------------------------------------
    def _call(self, verb, params=None, payload=None, method=None):
        url = "%s/__control/%s" % (self.http_url, verb)
        if params:
            url += "?" + urllib.parse.urlencode({k: v for k, v in params.items() if v is not None})
        data, headers = None, {}
        if payload is not None:
            data = json.dumps(payload).encode("utf-8")
            headers["Content-Type"] = "application/json"
        req = urllib.request.Request(url, data=data, headers=headers,
                                     method=method or ("POST" if data is not None else "GET"))
        try:
            with self._opener.open(req, timeout=120) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def _ok(self, verb, params=None, payload=None, method=None):
        status, body = self._call(verb, params, payload, method)
        if status != 200:
            raise StubError("%s: %d %s" % (verb, status, body.decode("utf-8", "replace")))
        return body

    # -- controls --------------------------------------------------------------------------------
    def ping(self):
        return json.loads(self._ok("ping"))

    def reset(self, defaults=True):
        """Back to the built-in answers (or none), with no record, uploads or accounts."""
        self._ok("reset", payload={"defaults": defaults})

    def clear(self):
        """Forgets the recorded requests and uploads; the answers stay."""
        self._ok("clear", method="POST")

    def set_answer(self, path, answer=None, *, answers=None, method=None, query=None,
                   append=False, **fields):
        """Sets what path answers. Give one answer as keyword fields (status=, body=, headers=,
        delay_ms=, ...) or as a dict, or a list of answers served one per request."""
        if answers is None:
            answers = [dict(answer or {}, **fields)]
        for a in answers:
            if isinstance(a.get("body"), (bytes, bytearray)):
                a["body_b64"] = base64.b64encode(a.pop("body")).decode("ascii")
        self._ok("answer", payload={"path": path, "answers": answers, "method": method,
                                    "query": query, "append": append})

    def add_account(self, username, pwd, role="User", carriers=None, refusal=None):
        fields = {"username": username, "pwd": pwd, "role": role}
        if carriers is not None:
            fields["carriers"] = carriers
        if refusal is not None:
            fields["refusal"] = refusal
        self._ok("account", payload=fields)

    def requests(self, path=None, method=None):
        recs = json.loads(self._ok("requests", {"path": path, "method": method}))["requests"]
        for r in recs:
            r["body"] = base64.b64decode(r.pop("body_b64"))
        return recs

    def count(self, path=None, method=None):
        return int(self._ok("count", {"path": path, "method": method}))

    def counts(self):
        return json.loads(self._ok("counts"))

    def wait(self, path, count=1, timeout_ms=10000, method=None):
        """Waits until path has seen count requests; returns how many it has seen."""
        return int(self._ok("wait", {"path": path, "count": count, "timeout_ms": timeout_ms,
                                     "method": method}))

    def last(self, path, part="target", method=None):
        return self._ok("last", {"path": path, "part": part, "method": method})

    def upload(self, path):
        """The body of the last PUT to path, or None."""
        status, body = self._call("upload", {"path": path})
        return body if status == 200 else None


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--state", help="state file of the running stand-in (default: $CORV_STUB_STATE)")
    p.add_argument("verb", choices=("ping", "reset", "clear", "answer", "requests", "count",
                                    "counts", "upload"))
    p.add_argument("path", nargs="?")
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--body")
    p.add_argument("--body-file")
    p.add_argument("--header", action="append", default=[])
    p.add_argument("--delay-ms", type=int, default=0)
    p.add_argument("--append", action="store_true")
    a = p.parse_args()
    try:
        stub = StubClient.from_state(a.state) if a.state else StubClient.from_env()
        if a.verb in ("answer", "count", "upload") and not a.path:
            p.error("%s needs a path" % a.verb)
        if a.verb == "ping":
            print(json.dumps(stub.ping(), indent=1))
        elif a.verb == "reset":
            stub.reset()
        elif a.verb == "clear":
            stub.clear()
        elif a.verb == "answer":
            fields = {"status": a.status, "headers": a.header, "delay_ms": a.delay_ms}
            if a.body is not None:
                fields["body"] = a.body
            if a.body_file:
                fields["body_file"] = os.path.abspath(a.body_file)
            stub.set_answer(a.path, append=a.append, **fields)
        elif a.verb == "requests":
            for r in stub.requests(a.path):
                r["body"] = r["body"].decode("latin-1")
                print(json.dumps(r))
        elif a.verb == "count":
            print(stub.count(a.path))
        elif a.verb == "counts":
            print(json.dumps(stub.counts(), indent=1))
        elif a.verb == "upload":
            data = stub.upload(a.path)
            if data is None:
                print("no upload to", a.path, file=sys.stderr)
                return 1
            sys.stdout.buffer.write(data)
        return 0
    except (StubError, OSError, ValueError) as e:
        print("stubclient:", e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
