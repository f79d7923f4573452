"""The page's worker and module in headless Firefox ESR, which has no
WebDriver here: a harness page converts the uploads of cases.py with the
page's own worker and posts the results back to this test's server; they must
be lumora2rtf's. Then a screenshot of the page itself.

    firefox_check.py SITE CASES WORK
"""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".wasm": "application/wasm"}
    reports = []
    arrived = threading.Event()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        Handler.reports.append(json.loads(self.rfile.read(length)))
        self.send_response(204)
        self.end_headers()
        Handler.arrived.set()

    def log_message(self, *args):
        pass


def main():
    site, cases, work = (os.path.abspath(argument) for argument in sys.argv[1:4])
    served = os.path.join(work, "served")
    shutil.copytree(site, served)
    shutil.copy(os.path.join(HERE, "firefox_harness.html"), served)
    upload = os.path.join(cases, "upload", "akten")
    listing = []
    for root, _, names in os.walk(upload):
        for name in sorted(names):
            full = os.path.join(root, name)
            listing.append({"path": "akten/" + os.path.relpath(full, upload), "source": os.path.relpath(full, cases),
                            "lastModified": int(os.stat(full).st_mtime * 1000)})
    shutil.copytree(cases, os.path.join(served, "cases"))
    with open(os.path.join(served, "cases", "list.json"), "w") as out:
        json.dump(listing, out)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=served))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    env = dict(os.environ, HOME=work, MOZ_HEADLESS="1")
    profile = os.path.join(work, "profile")
    os.makedirs(profile)
    firefox = subprocess.Popen(["firefox-esr", "--headless", "--no-remote", "-profile", profile,
                                base + "firefox_harness.html"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    arrived = Handler.arrived.wait(120)
    firefox.terminate()
    firefox.wait()
    failures = 0
    if not arrived or "entries" not in Handler.reports[0]:
        print("FAILED: Firefox converted nothing: %r" % (Handler.reports[:1],))
        failures += 1
    else:
        expected = json.load(open(os.path.join(cases, "expected", "akten.json")))
        entries = Handler.reports[0]["entries"]
        got = {entry["path"][len("akten/"):]: {"result": entry["result"], "unopened": entry["unopened"]}
               for entry in entries}
        wrong = [entry["path"] for entry in entries if entry["rtf"] is not None and base64.b64decode(entry["rtf"]) !=
                 open(os.path.join(cases, "expected", "akten",
                                   os.path.splitext(entry["path"][len("akten/"):])[0] + ".rtf"), "rb").read()]
        for name, ok in (("Firefox: the results and warnings of lumora2rtf", got == expected),
                         ("Firefox: every RTF is the bytes lumora2rtf wrote", not wrong)):
            print(("ok: " if ok else "FAILED: ") + name)
            failures += 0 if ok else 1
    shot = os.path.join(work, "firefox.png")
    subprocess.run(["firefox-esr", "--headless", "--no-remote", "-profile", profile, "--window-size=1000,800",
                    "--screenshot", shot, base], env=env, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(("ok: " if os.path.exists(shot) else "FAILED: ") + "Firefox: a screenshot of the page")
    failures += 0 if os.path.exists(shot) else 1
    server.shutdown()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
