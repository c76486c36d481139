"""The release's signing path with a throw-away self-signed certificate.

Usage: signing_test.py <wine prefix> <stage folder> <kestran.nsi> <loader SHA-256>
                       <work folder> <build's setup.exe> -- <makensis defines...>

packaging/windows/package.sh, given the certificate as PEM files or as a
password-protected PKCS#12 file, signs kestran.exe, the uninstaller and
setup.exe; each verifies with osslsigncode against that certificate (the
uninstaller also as the signed installer installs it under Wine). With a
time-stamp server (a throw-away one on loopback, answering with openssl
ts), the signature carries its RFC 3161 time stamp, which verifies; with
roots that do not hold the server's certificate, signing fails. The command
sign.sh builds for a key on a PKCS#11 token is checked as printed (no token
here). One
byte changed in any of them and the check fails. The build's own setup.exe,
made without a certificate, carries no signature. Microsoft's
WebView2Loader.dll passes its check as the pinned package holds it, and
fails it with one byte changed, against the pinned hash and against its own.

Runs in the build's Wine session (with_display.sh): the installer writes
into the work folder and is removed again with its quiet uninstall.
"""
import http.server
import os
import shlex
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGING = os.path.join(HERE, "..", "..", "packaging", "windows")
SUBJECT = "/CN=Kestran test signing (throw-away)"


def run(*args, env=None, check=True, timeout=300):
    result = subprocess.run(list(args), env=env, capture_output=True, text=True,
                            timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{args[0]} failed ({result.returncode}):\n"
                             f"{result.stdout}\n{result.stderr}")
    return result


def verify(path, cert):
    """osslsigncode's verdict on `path` against `cert` (True: verified)."""
    result = run("osslsigncode", "verify", "-CAfile", cert, "-in", path, check=False,
                 timeout=120)
    return result.returncode == 0 and "Signature verification: ok" in result.stdout + \
        result.stderr


def tampered(path, work):
    """A copy of `path` with one byte of its code changed."""
    copy = os.path.join(work, "tampered-" + os.path.basename(path))
    shutil.copyfile(path, copy)
    with open(copy, "r+b") as f:
        f.seek(0x400 + 17)  # inside the first section, not in the signature
        byte = f.read(1)
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes([byte[0] ^ 0xFF]))
    return copy


TSA_CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {serial}
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimeStampServer:
    """An RFC 3161 time-stamp server on loopback (openssl ts answers each
    request) with a throw-away certificate of its own, until the context
    ends; `url` is its address, `cert` its certificate."""

    def __init__(self, work):
        self.work = work
        self.key, self.cert = os.path.join(work, "tsa-key.pem"), os.path.join(work, "tsa.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key,
            "-out", self.cert, "-days", "2", "-subj", "/CN=Kestran test time stamps (throw-away)",
            "-addext", "extendedKeyUsage=critical,timeStamping",
            "-addext", "keyUsage=critical,digitalSignature")
        self.config = os.path.join(work, "tsa.cnf")
        with open(os.path.join(work, "tsa-serial"), "w") as f:
            f.write("01\n")
        with open(self.config, "w") as f:
            f.write(TSA_CONFIG.format(serial=os.path.join(work, "tsa-serial")))
        self.requests = 0

    def answer(self, body):
        self.requests += 1
        query = os.path.join(self.work, f"tsa-query-{self.requests}")
        reply = query + ".reply"
        with open(query, "wb") as f:
            f.write(body)
        run("openssl", "ts", "-reply", "-config", self.config, "-queryfile", query,
            "-signer", self.cert, "-inkey", self.key, "-out", reply, timeout=30)
        with open(reply, "rb") as f:
            return f.read()

    def __enter__(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                data = server.answer(self.rfile.read(int(self.headers["Content-Length"])))
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *_):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.http.server_address[1]}/"
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.http.shutdown()
        self.http.server_close()
        return False


def check_time_stamp(stage, key, cert, work):
    """sign.sh with a key file and a time-stamp server: the signature carries
    an RFC 3161 time stamp by that server that verifies; against roots
    without the server's certificate, sign.sh fails and leaves the file
    unsigned."""
    with TimeStampServer(work) as tsa:
        roots = os.path.join(work, "roots-with-tsa.pem")
        with open(roots, "w") as out:
            for path in (cert, tsa.cert):
                with open(path) as f:
                    out.write(f.read())
        env = {k: v for k, v in os.environ.items() if not k.startswith("KESTRAN_SIGN_")}
        env.update({"KESTRAN_SIGN_CERT": cert, "KESTRAN_SIGN_KEY": key,
                    "KESTRAN_SIGN_TIMESTAMP_URL": tsa.url})
        exe = os.path.join(work, "time-stamped.exe")
        shutil.copyfile(os.path.join(stage, "kestran.exe"), exe)
        run(os.path.join(PACKAGING, "sign.sh"), exe,
            env={**env, "KESTRAN_SIGN_CAFILE": roots}, timeout=300)
        result = run("osslsigncode", "verify", "-CAfile", roots, "-TSA-CAfile", tsa.cert,
                     "-in", exe, check=False, timeout=120)
        text = result.stdout + result.stderr
        assert result.returncode == 0 and "Timestamp Server Signature verification: ok" in text, text
        assert tsa.requests == 1, tsa.requests
        # The server's certificate not among the roots: the time stamp does
        # not verify, and the file stays as it was.
        shutil.copyfile(os.path.join(stage, "kestran.exe"), exe)
        failed = run(os.path.join(PACKAGING, "sign.sh"), exe, check=False, timeout=300,
                     env={**env, "KESTRAN_SIGN_CAFILE": cert})
        assert failed.returncode != 0, failed.stdout
        assert not verify(exe, cert), "a file whose time stamp did not verify was signed"


def make_certificate(work):
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
        "-out", cert, "-days", "2", "-subj", SUBJECT,
        "-addext", "extendedKeyUsage=codeSigning",
        "-addext", "keyUsage=critical,digitalSignature")
    password = os.path.join(work, "password.txt")
    with open(password, "w") as f:
        f.write("throw-away\n")
    p12 = os.path.join(work, "cert.p12")
    run("openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
        "-passout", "file:" + password)
    return key, cert, p12, password


def package(stage, script, loader_sha256, defines, out_folder, sign_env):
    """package.sh on a copy of the stage; returns (kestran.exe, setup.exe)."""
    shutil.rmtree(out_folder, ignore_errors=True)
    copy = os.path.join(out_folder, "stage")
    shutil.copytree(stage, copy)
    setup = os.path.join(out_folder, "kestran-setup.exe")
    env = {k: v for k, v in os.environ.items() if not k.startswith("KESTRAN_SIGN_")}
    env.update(sign_env)
    result = run(os.path.join(PACKAGING, "package.sh"), copy, setup, script, loader_sha256,
                 *defines, env=env, timeout=600)
    return os.path.join(copy, "kestran.exe"), setup, result.stdout


def install_and_check_uninstaller(prefix, setup, cert, work):
    """Installs the signed setup.exe silently (into the work folder) and
    checks the uninstaller it wrote; removes it again."""
    target = os.path.join(work, "installed")
    windows = "Z:" + target.replace("/", "\\")
    # No menu entries written into the build machine's own desktop.
    env = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}
    wine = ["wine"]
    run(*wine, setup, "/S", f"/D={windows}", env=env, timeout=300)
    uninstaller = os.path.join(target, "uninstall.exe")
    assert verify(uninstaller, cert), "the installed uninstaller does not verify"
    assert verify(os.path.join(target, "kestran.exe"), cert), "installed kestran.exe"
    assert not verify(tampered(uninstaller, work), cert), "a changed uninstaller verified"
    run(*wine, uninstaller, "/S", env=env, timeout=300)
    # Its own file goes right after its exit.
    for _ in range(150):
        if not os.path.exists(target):
            break
        time.sleep(0.2)
    assert not os.path.exists(target), "the silent uninstall left the folder"


def main():
    split = sys.argv.index("--")
    prefix, stage, script, loader_sha256, work, unsigned_setup = sys.argv[1:split]
    defines = sys.argv[split + 1:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    key, cert, p12, password = make_certificate(work)

    # [row, the certificate as the build is given it]
    rows = [
        ["PEM certificate and key", {"KESTRAN_SIGN_CERT": cert, "KESTRAN_SIGN_KEY": key}],
        ["PKCS#12 file with a password", {"KESTRAN_SIGN_PKCS12": p12,
                                          "KESTRAN_SIGN_PASSWORD_FILE": password}],
    ]
    for i, (row, sign_env) in enumerate(rows):
        sign_env = {**sign_env, "KESTRAN_SIGN_CAFILE": cert}
        exe, setup, output = package(stage, script, loader_sha256, defines,
                                     os.path.join(work, f"row{i}"), sign_env)
        assert "signed and verified kestran.exe" in output, (row, output)
        uninstaller = setup[:-len(".exe")] + "-uninstall.exe"
        for path in (exe, setup, uninstaller):
            assert verify(path, cert), f"{row}: {os.path.basename(path)} does not verify"
            assert not verify(tampered(path, work), cert), \
                f"{row}: {os.path.basename(path)} with a byte changed still verifies"
        if i == 0:
            install_and_check_uninstaller(prefix, setup, cert, work)

    # Without a certificate: built unsigned, and said so.
    assert not verify(unsigned_setup, cert), "the build's own setup.exe is signed"
    _, _, output = package(stage, script, loader_sha256, defines,
                           os.path.join(work, "unsigned"), {})
    assert "unsigned" in output, output

    check_time_stamp(stage, key, cert, work)

    # A key in hardware (PKCS#11) and a time stamp: the command sign.sh
    # builds (no token and no time-stamp server here), for each way of
    # naming the certificate; a token without its key is refused.
    token = {"KESTRAN_SIGN_PKCS11_MODULE": "/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so",
             "KESTRAN_SIGN_KEY": "pkcs11:token=Release;object=code-signing",
             "KESTRAN_SIGN_PASSWORD_FILE": "/secure/pin",
             "KESTRAN_SIGN_TIMESTAMP_URL": "http://timestamp.example/rfc3161"}
    # [row, extra environment, the options expected in the command, in order]
    commands = [
        ["token, certificate chain in a file", {"KESTRAN_SIGN_CERT": "/secure/chain.pem"},
         ["-pkcs11module", token["KESTRAN_SIGN_PKCS11_MODULE"], "-certs", "/secure/chain.pem",
          "-key", token["KESTRAN_SIGN_KEY"], "-readpass", "/secure/pin",
          "-ts", "http://timestamp.example/rfc3161"]],
        ["token with its engine, certificate on the token",
         {"KESTRAN_SIGN_PKCS11_ENGINE": "/usr/lib/engines/pkcs11.so",
          "KESTRAN_SIGN_PKCS11_CERT": "pkcs11:token=Release;object=code-signing-cert"},
         ["-pkcs11engine", "/usr/lib/engines/pkcs11.so", "-pkcs11module",
          token["KESTRAN_SIGN_PKCS11_MODULE"], "-pkcs11cert",
          "pkcs11:token=Release;object=code-signing-cert", "-key", token["KESTRAN_SIGN_KEY"]]],
        ["key file with a time stamp", {"KESTRAN_SIGN_PKCS11_MODULE": "",
                                        "KESTRAN_SIGN_PKCS12": "/secure/release.p12"},
         ["-pkcs12", "/secure/release.p12", "-readpass", "/secure/pin",
          "-ts", "http://timestamp.example/rfc3161"]],
    ]
    sign = os.path.join(PACKAGING, "sign.sh")
    base = {k: v for k, v in os.environ.items() if not k.startswith("KESTRAN_SIGN_")}
    for row, extra, expected in commands:
        result = run(sign, "--print-command", "/build/kestran.exe",
                     env={**base, **token, **extra}, timeout=30)
        words = shlex.split(result.stdout)
        assert words[:4] == ["osslsigncode", "sign", "-h", "sha256"], (row, words)
        assert words[-4:] == ["-in", "/build/kestran.exe", "-out", "/build/kestran.exe.signing"]
        options = [w for w in words[4:-4] if w not in ("-n", "Kestran", "-i",
                                                          "https://kestran.app")]
        assert [w for w in options if w in expected] == expected, (row, words)
    refused = run(sign, "--print-command", "x.exe", check=False, timeout=30,
                  env={**base, "KESTRAN_SIGN_PKCS11_MODULE": "/lib/token.so",
                       "KESTRAN_SIGN_CERT": "/secure/chain.pem"})
    assert refused.returncode != 0 and "KESTRAN_SIGN_KEY" in refused.stderr, refused.stderr

    # Microsoft's loader: intact it passes; one byte changed, it fails both
    # against the pinned hash and (given its own hash) on its signature.
    check = os.path.join(PACKAGING, "check_loader.sh")
    loader = os.path.join(stage, "WebView2Loader.dll")
    run(check, loader, loader_sha256)
    changed = tampered(loader, work)
    own = run("sha256sum", changed).stdout.split()[0]
    for pin, why in ((loader_sha256, "pinned package"), (own, "does not cover its bytes")):
        result = run(check, changed, pin, check=False)
        assert result.returncode != 0 and why in result.stderr, (pin, result.stderr)
    print("signed with PEM and PKCS#12: kestran.exe, the uninstaller and setup.exe verify; "
          "a changed byte fails; unsigned without a certificate; an RFC 3161 time stamp "
          "from a loopback server verifies; the PKCS#11 commands as expected; the loader's hash and signature checked")


if __name__ == "__main__":
    main()
