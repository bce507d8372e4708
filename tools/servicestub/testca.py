#!/usr/bin/env python3
"""The test certificate authority of the service stand-in.

  testca.py ensure --dir DIR                       create the CA and the localhost server
                                                   certificate in DIR when missing or expiring
  testca.py install --dir DIR --installer EXE      ensure, then add the CA to the Wine test
                                                   prefix's LocalMachine Root store with EXE
  testca.py sign --dir DIR --in EXE --out SIGNED [--tampered COPY]
                                                   ensure, make the code-signing certificate when
                                                   missing, sign EXE into SIGNED with osslsigncode;
                                                   COPY: SIGNED with one byte of its code changed

Files in DIR: ca.pem / ca.key (the CA), server.pem / server.key (DNS:localhost, signed by the CA),
codesign.pem / codesign.key (code signing, signed by the CA; made by the first "sign").
Everything is made with the openssl command. The keys are throw-away test keys that never leave
the build folder; the CA is trusted only inside the test prefix.
"""
import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = ("ca.pem", "ca.key", "server.pem", "server.key")
CA_DAYS = 3650
SERVER_DAYS = 825
# Regenerate when a certificate expires within this many seconds.
RENEW_BEFORE = 7 * 24 * 3600

SERVER_EXTENSIONS = """\
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def _openssl(*args, cwd):
    r = subprocess.run(["openssl"] + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise RuntimeError("openssl %s failed:\n%s" % (args[0], r.stdout.decode(errors="replace")))


def _valid(directory):
    if not all(os.path.isfile(os.path.join(directory, f)) for f in FILES):
        return False
    for cert in ("ca.pem", "server.pem"):
        r = subprocess.run(["openssl", "x509", "-noout", "-checkend", str(RENEW_BEFORE),
                            "-in", os.path.join(directory, cert)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode != 0:
            return False
    return True


def _generate(work):
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
             "-keyout", "ca.key", "-out", "ca.pem", "-days", str(CA_DAYS),
             "-subj", "/O=Corvanelink tests/CN=Corvanelink Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign",
             "-addext", "subjectKeyIdentifier=hash", cwd=work)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-sha256",
             "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/O=Corvanelink tests/CN=localhost", cwd=work)
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write(SERVER_EXTENSIONS)
    serial = "0x" + os.urandom(12).hex()
    _openssl("x509", "-req", "-sha256", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-set_serial", serial, "-days", str(SERVER_DAYS), "-extfile", "server.ext",
             "-out", "server.pem", cwd=work)


def ensure(directory):
    """Makes sure DIR holds a valid CA and server certificate; returns the path of ca.pem.

    Safe to call from several processes at once: a lock file serialises them, and a new set
    is made in a scratch folder and moved in file by file only once complete."""
    directory = os.path.abspath(directory)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not _valid(directory):
            work = tempfile.mkdtemp(prefix=".new-", dir=directory)
            try:
                _generate(work)
                for name in FILES:
                    os.chmod(os.path.join(work, name), 0o600 if name.endswith(".key") else 0o644)
                    os.replace(os.path.join(work, name), os.path.join(directory, name))
            finally:
                shutil.rmtree(work, ignore_errors=True)
    return os.path.join(directory, "ca.pem")


CODESIGN_EXTENSIONS = """\
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def _codesign_valid(directory):
    cert = os.path.join(directory, "codesign.pem")
    if not os.path.isfile(cert) or not os.path.isfile(os.path.join(directory, "codesign.key")):
        return False
    checks = (["openssl", "x509", "-noout", "-checkend", str(RENEW_BEFORE), "-in", cert],
              ["openssl", "verify", "-purpose", "codesign", "-CAfile", os.path.join(directory, "ca.pem"), cert])
    return all(subprocess.run(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
               for c in checks)


def ensure_codesign(directory):
    """The code-signing certificate of the test CA (made when missing, expiring or not the CA's)."""
    directory = os.path.abspath(directory)
    ensure(directory)
    with open(os.path.join(directory, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not _codesign_valid(directory):
            work = tempfile.mkdtemp(prefix=".sign-", dir=directory)
            try:
                _openssl("req", "-newkey", "rsa:2048", "-nodes", "-sha256",
                         "-keyout", "codesign.key", "-out", "codesign.csr",
                         "-subj", "/O=Corvanelink tests/CN=Corvanelink Test Publisher", cwd=work)
                with open(os.path.join(work, "codesign.ext"), "w") as f:
                    f.write(CODESIGN_EXTENSIONS)
                _openssl("x509", "-req", "-sha256", "-in", "codesign.csr",
                         "-CA", os.path.join(directory, "ca.pem"), "-CAkey", os.path.join(directory, "ca.key"),
                         "-set_serial", "0x" + os.urandom(12).hex(), "-days", str(SERVER_DAYS),
                         "-extfile", "codesign.ext", "-out", "codesign.pem", cwd=work)
                for name in ("codesign.pem", "codesign.key"):
                    os.chmod(os.path.join(work, name), 0o600 if name.endswith(".key") else 0o644)
                    os.replace(os.path.join(work, name), os.path.join(directory, name))
            finally:
                shutil.rmtree(work, ignore_errors=True)


def sign(directory, source, signed, tampered=None):
    """Signs SOURCE into SIGNED; TAMPERED, when given, is SIGNED with one byte of its code changed."""
    ensure_codesign(directory)
    directory = os.path.abspath(directory)
    temp = signed + ".tmp"
    r = subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(directory, "codesign.pem"),
                        "-key", os.path.join(directory, "codesign.key"), "-h", "sha256",
                        "-n", "Corvanelink test installer", "-in", source, "-out", temp],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise RuntimeError("osslsigncode failed:\n%s" % r.stdout.decode(errors="replace"))
    os.replace(temp, signed)
    if tampered:
        data = bytearray(open(signed, "rb").read())
        # A byte inside the first section (code), which the signature's hash covers.
        pe = int.from_bytes(data[0x3C:0x40], "little")
        optional_size = int.from_bytes(data[pe + 20:pe + 22], "little")
        section = pe + 24 + optional_size
        raw_offset = int.from_bytes(data[section + 20:section + 24], "little")
        data[raw_offset + 16] ^= 0xFF
        with open(tampered + ".tmp", "wb") as f:
            f.write(data)
        os.replace(tampered + ".tmp", tampered)
    return 0


def install(directory, installer):
    """Adds the CA to the test prefix's LocalMachine Root store through our installer program."""
    ca = ensure(directory)
    sys.path.insert(0, TOOLS)
    import wine  # noqa: E402  (tools/wine.py: the prefix and the Wine environment)
    if wine.make_prefix() != 0:
        return 1
    r = wine.wine([installer, wine.windows_path(ca)], timeout=300)
    out = r.stdout.decode(errors="replace")
    sys.stdout.write(out)
    if r.returncode != 0 or "CorvCertInstall: installed" not in out:
        print("testca.py: the test CA was not installed (exit %d)" % r.returncode)
        return 1
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("verb", choices=("ensure", "install", "sign"))
    p.add_argument("--dir", required=True)
    p.add_argument("--installer")
    p.add_argument("--in", dest="source")
    p.add_argument("--out")
    p.add_argument("--tampered")
    a = p.parse_args()
    try:
        if a.verb == "ensure":
            print(ensure(a.dir))
            return 0
        if a.verb == "sign":
            if not a.source or not a.out:
                p.error("sign needs --in and --out")
            return sign(a.dir, a.source, a.out, a.tampered)
        if not a.installer:
            p.error("install needs --installer")
        return install(a.dir, a.installer)
    except (RuntimeError, OSError) as e:
        print("testca.py:", e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
