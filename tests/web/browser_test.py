"""The page in headless Chromium, through Debian's selenium and chromedriver.

    browser_test.py SITE CASES WORK [--screenshot PNG] [--bench ARCHIVE LUMORA2RTF MODULE_JSON]

Serves SITE on 127.0.0.1, uploads the files of cases.py (the sample letter as
loose files, the folder akten/ as a folder), and requires of each upload: the
results and warnings lumora2rtf gave shown in the list, each RTF downloaded
alone and the zip's entries the bytes lumora2rtf wrote, and a network log
that holds nothing but the page's own files. WORK is the test's own folder
(downloads, the browser's profile). --screenshot saves the page after the
sample letter; --bench converts ARCHIVE in the page and prints its time
against lumora2rtf's and the module's under Node (MODULE_JSON).
"""
import argparse
import base64
import functools
import http.server
import io
import json
import os
import sys
import threading
import time
import zipfile

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def serve(site):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser(work, downloads, language="en"):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1000,900", "--lang=" + language,
                 "--user-data-dir=" + os.path.join(work, "profile-" + language)):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    options.add_experimental_option("prefs", {"intl.accept_languages": language,
                                              "download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    service = webdriver.ChromeService(executable_path="/usr/bin/chromedriver", log_output=os.path.join(work, "chromedriver.log")) \
        if hasattr(webdriver, "ChromeService") else None
    driver = webdriver.Chrome(options=options, service=service) if service else webdriver.Chrome(options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def files_below(folder):
    found = []
    for root, _, names in os.walk(folder):
        found += [os.path.join(root, name) for name in names]
    return sorted(found)


def upload(driver, input_id, paths):
    driver.execute_script("document.body.dataset.state = 'ready'")
    driver.find_element(By.ID, input_id).send_keys("\n".join(paths))
    WebDriverWait(driver, 600, poll_frequency=0.05).until(
        lambda d: d.execute_script("return document.body.dataset.state") == "done")


def shown_results(driver):
    return driver.execute_script("""
        return Array.from(document.querySelectorAll('#results li'), (item) => ({
          path: item.dataset.path, result: item.dataset.result,
          text: item.querySelector('.result').textContent,
          download: item.querySelector('a') ? item.querySelector('a').download : null }));""")


def wait_for_file(path, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            return True
        time.sleep(0.05)
    return False


def requested_urls(driver):
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


class Checks:
    def __init__(self):
        self.failures = 0

    def check(self, name, condition, detail=""):
        print(("ok: " if condition else "FAILED: ") + name + ("" if condition else "\n" + detail))
        self.failures += 0 if condition else 1


def check_upload(checks, driver, cases, downloads, name, prefix, input_id):
    folder = os.path.join(cases, "upload", name)
    expected = json.load(open(os.path.join(cases, "expected", name + ".json")))
    upload(driver, input_id, [folder] if input_id == "folder" else files_below(folder))
    shown = shown_results(driver)
    got = {item["path"][len(prefix):]: item for item in shown}
    checks.check(name + ": every file is listed with the result lumora2rtf gave",
                 {path: item["result"] for path, item in got.items()} ==
                 {path: want["result"] for path, want in expected.items()}, json.dumps(shown, indent=1))
    missing = [(path, side) for path, want in expected.items() for side in want["unopened"]
               if side not in got.get(path, {}).get("text", "")]
    checks.check(name + ": the side files that cannot be opened are named", not missing, repr(missing))
    not_documents = [item for item in shown if item["result"] == "notDocument"]
    checks.check(name + ": non-documents are shown as such",
                 all("not a Lumora document" in item["text"] for item in not_documents), json.dumps(not_documents))

    wrong = []
    for link in driver.find_elements(By.CSS_SELECTOR, "#results li a"):
        item = link.find_element(By.XPATH, "..")
        relative = os.path.splitext(item.get_attribute("data-path")[len(prefix):])[0] + ".rtf"
        target = os.path.join(downloads, link.get_attribute("download"))
        if os.path.exists(target):
            os.remove(target)
        link.click()
        want = open(os.path.join(cases, "expected", name, relative), "rb").read()
        if not wait_for_file(target) or open(target, "rb").read() != want:
            wrong.append(relative)
        os.remove(target)
    checks.check(name + ": each RTF downloaded alone is the bytes lumora2rtf wrote", not wrong, repr(wrong))

    zip_path = os.path.join(downloads, prefix.rstrip("/") + "-rtf.zip" if prefix else "rtf.zip")
    driver.find_element(By.ID, "download-all").click()
    wanted = {os.path.relpath(path, os.path.join(cases, "expected", name)): open(path, "rb").read()
              for path in files_below(os.path.join(cases, "expected", name))}
    got_zip = {}
    if wait_for_file(zip_path):
        with zipfile.ZipFile(io.BytesIO(open(zip_path, "rb").read())) as archive:
            checks.check(name + ": the zip's CRCs hold", archive.testzip() is None)
            got_zip = {info.filename: archive.read(info) for info in archive.infolist()}
        os.remove(zip_path)
    checks.check(name + ": the zip holds every RTF, by its path, with lumora2rtf's bytes", got_zip == wanted,
                 repr(sorted(got_zip)) + " against " + repr(sorted(wanted)))


def check_keyboard(checks, driver):
    """The tab key reaches both choosers and the check box, each with its label."""
    reached = []
    for _ in range(3):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        reached.append(driver.execute_script(
            "const e = document.activeElement; return [e.id, e.labels ? Array.from(e.labels, (l) => l.textContent).join() : '']"))
    checks.check("the tab key reaches the choosers and the check box, each labelled",
                 [id for id, _ in reached] == ["files", "folder", "host-dialect"] and all(label for _, label in reached),
                 repr(reached))


def check_drop(checks, driver, cases):
    """Files dropped on the page are converted as chosen ones are."""
    folder = os.path.join(cases, "upload", "letter")
    files = [[name, base64.b64encode(open(os.path.join(folder, name), "rb").read()).decode()]
             for name in sorted(os.listdir(folder))]
    driver.execute_script("document.body.dataset.state = 'ready'")
    driver.execute_script("""
        const dropped = new DataTransfer();
        for (const [name, data] of arguments[0])
          dropped.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
        document.getElementById('choose').dispatchEvent(
          new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));""", files)
    WebDriverWait(driver, 60, poll_frequency=0.05).until(
        lambda d: d.execute_script("return document.body.dataset.state") == "done")
    expected = json.load(open(os.path.join(cases, "expected", "letter.json")))
    shown = {item["path"]: item["result"] for item in shown_results(driver)}
    checks.check("dropped files are converted as chosen ones",
                 shown == {path: want["result"] for path, want in expected.items()}, repr(shown))


def check_network(checks, driver, base, site):
    own = {base + "/" + name for name in os.listdir(site)} | {base + "/"}
    urls = requested_urls(driver)
    foreign = [url for url in urls if url not in own and not url.startswith("blob:" + base + "/")]
    checks.check("the network log holds nothing but the page's own files", not foreign and urls, repr(foreign or urls))


def check_german(checks, work, base, cases):
    downloads = os.path.join(work, "downloads-de")
    os.makedirs(downloads, exist_ok=True)
    driver = browser(work, downloads, "de")
    try:
        driver.get(base + "/")
        folder = os.path.join(cases, "upload", "akten")
        upload(driver, "folder", [folder])
        texts = [item["text"] for item in shown_results(driver)]
        heading = driver.find_element(By.TAG_NAME, "h1").text
        checks.check("a German browser gets the German texts",
                     heading == "Lumora für DOS nach RTF" and "kein Lumora-Dokument" in " ".join(texts)
                     and driver.find_element(By.TAG_NAME, "html").get_attribute("lang") == "de", repr((heading, texts)))
    finally:
        driver.quit()


def bench(base, work, archive, tool, module_figures):
    import subprocess
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads, exist_ok=True)
    driver = browser(work, downloads)
    try:
        driver.get(base + "/")
        count = len(files_below(archive))
        rounds = []
        inside = []
        for _ in range(3):
            start = time.time()
            upload(driver, "folder", [archive])
            rounds.append(time.time() - start)
            inside.append(driver.execute_script(
                "return performance.getEntriesByName('conversion').pop().duration") / 1000)
        converted = driver.execute_script("return document.querySelectorAll('#results li.converted').length")
    finally:
        driver.quit()
    lines = []
    for jobs in (1, os.cpu_count()):
        best = None
        for round_number in range(3):
            out = os.path.join(work, "cli-%d-%d" % (jobs, round_number))
            start = time.time()
            subprocess.run([tool, "-j", str(jobs), "-o", out, archive], check=True, capture_output=True)
            seconds = time.time() - start
            best = seconds if best is None else min(best, seconds)
        lines.append(("lumora2rtf -j %d" % jobs, best))
    page = min(inside)
    module = json.load(open(module_figures))
    table = [("page: folder chosen to its last result", min(rounds)),
             ("page: files given to the worker to the last result", page),
             ("module under Node: files placed in memory", module["placeSeconds"]),
             ("module under Node: conversions", module["convertSeconds"])] + lines
    print("bench-web: %d documents converted of %d files, best of 3 rounds; ratios to lumora2rtf -j 1"
          % (converted, count))
    one_thread = lines[0][1]
    print("%-52s %9s %13s %7s" % ("", "wall (s)", "per doc (ms)", "ratio"))
    for name, seconds in table:
        print("%-52s %9.3f %13.3f %7.2f" % (name, seconds, 1000 * seconds / max(converted, 1), seconds / one_thread))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("cases")
    parser.add_argument("work")
    parser.add_argument("--screenshot")
    parser.add_argument("--bench", nargs=3, metavar=("ARCHIVE", "LUMORA2RTF", "MODULE_JSON"))
    args = parser.parse_args()
    site = os.path.abspath(args.site)
    server = serve(site)
    base = "http://127.0.0.1:%d" % server.server_address[1]
    if args.bench:
        bench(base, args.work, *args.bench)
        return 0
    checks = Checks()
    downloads = os.path.join(args.work, "downloads")
    os.makedirs(downloads, exist_ok=True)
    driver = browser(args.work, downloads)
    try:
        driver.get_log("performance")  # the browser's own start page is no part of the page
        driver.get(base + "/")
        check_keyboard(checks, driver)
        check_upload(checks, driver, args.cases, downloads, "akten", "akten/", "folder")
        check_upload(checks, driver, args.cases, downloads, "letter", "", "files")
        check_drop(checks, driver, args.cases)
        check_network(checks, driver, base, site)
        errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        checks.check("the page logs no errors", not errors, repr(errors))
        driver.find_element(By.CSS_SELECTOR, "#results li.converted button").click()
        shown = driver.execute_script("""
            const box = document.getElementById('preview');
            return [box.innerText, Array.from(box.querySelectorAll('strong'), (e) => e.textContent),
                    Array.from(box.querySelectorAll('em'), (e) => e.textContent)];""")
        checks.check("the preview shows the letter's paragraphs, bold and italic",
                     "Sehr geehrte Frau Berger,\n" in shown[0] and "Mit freundlichen Grüßen" in shown[0]
                     and "Jubiläumsfest" in shown[1] and "Meisterhand" in shown[2], repr(shown))
        if args.screenshot:
            driver.set_window_size(1000, 1240)
            driver.execute_script("window.scrollTo(0, 0)")
            driver.save_screenshot(args.screenshot)
    finally:
        driver.quit()
    check_german(checks, args.work, base, args.cases)
    server.shutdown()
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
