"""The files the web tests upload, and what lumora2rtf makes of them.

    cases.py DIR LUMORA2RTF

writes DIR/upload/letter/ (the sample letter with its fonts INI file and its
included file, uploaded as loose files), DIR/upload/akten/ (a folder with a
layout file, included files in a sub-folder and by an absolute DOS name, a
document whose side files are missing, a non-document and a damaged
document), and for each DIR/expected/NAME/ with the RTF files lumora2rtf
writes and DIR/expected/NAME.json: for every file its result and the side
files it warned of; where lumora2rtf has --host-rtf, the host's RTF files in
DIR/expected-host/NAME/.
"""
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "readers"))
from features import BOLD, ITALIC, document, layout_file, lines  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")


def akten():
    return {
        "LUWFONTS.INI": open(os.path.join(EXAMPLES, "LUWFONTS.INI"), "rb").read(),
        "BRIEF.LAY": layout_file([
            (0, 100, 100, 700, [], b"Brief"),
            (1, 100, 50, 700, [(200, 2)], b"Anrede")]),
        "brief.txt": document(lines(
            b"#AL B", b"Sehr geehrte Frau M\x81ller,", b"#AL A",
            b"wie " + BOLD + b"besprochen" + BOLD + b" die " + ITALIC + b"Preise" + ITALIC + b":",
            b".FI anlagen\\TEIL.TXT", b".FI \\ANLAGEN\\FUSS.TXT", b"Gr\x81\xe1e"),
            header=b"DRLJ4 US=BRIEF MT=5", signature=b"Q4  PL"),
        "ANLAGEN/teil.txt": b"Preisliste \x84\x94\x81\r\n",
        "ANLAGEN/fuss.txt": b"Anlage mit absolutem Namen\r\n",
        "ohne.txt": document(lines(b"Vorher", b".FI FEHLT.TXT", b".FI M\x81LLER.TXT", b"Nachher"),
                             header=b"US=KEINS"),
        "notiz.bin": b"Einkaufsliste: Brot, Milch\r\n",
        "kaputt.txt": b".Q7  PL  \x01\xff\x06" + bytes(range(256)) + b"\x1b.FI \x06\x0b",
        "unter/zweit.txt": document(lines(b"Zweites Dokument im Unterordner: \x8e\x99\x9a")),
    }


def write(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)


def expect(tool, folder, expected, single, options=()):
    """Runs lumora2rtf as a user would on the folder or the one document."""
    os.makedirs(expected, exist_ok=True)
    if single:
        command = [tool, *options, os.path.join(folder, single),
                   os.path.join(expected, os.path.splitext(single)[0] + ".rtf")]
    else:
        command = [tool, *options, "-o", expected, folder]
    run = subprocess.run(command, capture_output=True)
    results = {}
    for root, _, names in os.walk(folder):
        for name in names:
            relative = os.path.relpath(os.path.join(root, name), folder)
            results[relative] = {"result": "notDocument", "unopened": []}
    # The tool writes the names as the system shows them, in UTF-8.
    pattern = re.compile(rb"^lumora2rtf: warning: (.*): cannot open (.*)$")
    for line in run.stderr.splitlines():
        found = pattern.match(line)
        if found:
            source = os.path.relpath(os.fsdecode(found.group(1)), folder)
            results[source]["unopened"].append(found.group(2).decode("utf-8"))
    for relative in results:
        if os.path.exists(os.path.join(expected, os.path.splitext(relative)[0] + ".rtf")):
            results[relative]["result"] = "converted"
    return results


def main():
    out, tool = sys.argv[1], sys.argv[2]
    letter = {name: open(os.path.join(EXAMPLES, name), "rb").read()
              for name in ("letter.txt", "LUWFONTS.INI", "programm.txt")}
    # The host's RTF as well, where the tool writes it on request.
    host = "--host-rtf" in subprocess.run([tool, "--help"], capture_output=True, text=True).stdout
    for name, files, single in (("letter", letter, "letter.txt"), ("akten", akten(), None)):
        folder = os.path.join(out, "upload", name)
        write(folder, files)
        results = expect(tool, folder, os.path.join(out, "expected", name), single)
        with open(os.path.join(out, "expected", name + ".json"), "w") as file:
            json.dump(results, file, indent=1, sort_keys=True)
        if host:
            expect(tool, folder, os.path.join(out, "expected-host", name), single, ["--host-rtf"])


if __name__ == "__main__":
    main()
