"""The documents the readers take, gathered and converted once per build.

- every document the unit tests convert (lumora_tests with LUMORA_CORPUS_DIR);
- the sample letter of examples/;
- the kept fuzzing reproducers, split into document and side files;
- the feature documents of features.py.

Each case is a directory of WORK/docs with the document, its side files and,
after the conversion with lumora2rtf, the RTF file. WORK/manifest.json lists
the cases.
"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import time

import features

CONVERSION_SECONDS = 120
# The sample letter's files, and what the user-data variables show.
SAMPLE_FILES = ("letter.txt", "programm.txt", "LUWFONTS.INI", "user.ini")
SAMPLE_ARGUMENTS = ["--user-data", "user.ini"]


def write_files(directory, files):
    for name, data in files.items():
        path = os.path.join(directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)


def split_framed(data):
    """A fuzzing input: the document, then side files after "\\n@@@ NAME\\n"."""
    separator = b"\n@@@ "
    mark = data.find(separator)
    files = {"doc.txt": data if mark < 0 else data[:mark]}
    while mark >= 0:
        name_start = mark + len(separator)
        name_end = data.find(b"\n", name_start)
        if name_end < 0:
            break
        following = data.find(separator, name_end)
        name = data[name_start:name_end].decode("latin-1")
        contents = data[name_end + 1:following if following >= 0 else len(data)]
        parts = name.split("/")
        if (len(files) <= 8 and len(name) <= 64 and len(parts) <= 3 and
                parts[0] not in ("doc.txt", "doc.rtf", "lui32.out") and
                all(re.fullmatch(r"[A-Za-z0-9._$-]+", p) and p not in (".", "..") for p in parts)):
            if parts[-1].upper() == "LUWFONTS.INI":
                contents = bytes(b for b in contents if b not in b"{}\\")
            files[name] = contents
        mark = following
    return files


def gather(work, source_dir, tests_binary):
    docs = os.path.join(work, "docs")
    shutil.rmtree(docs, ignore_errors=True)
    os.makedirs(docs)
    cases = []

    # The unit tests keep what they convert; a failing unit test still leaves
    # its documents, and the unit suite reports the failure itself.
    corpus = os.path.join(work, "unit-corpus")
    shutil.rmtree(corpus, ignore_errors=True)
    tmp = os.path.join(work, "tmp")
    os.makedirs(tmp, exist_ok=True)
    env = dict(os.environ, LUMORA_CORPUS_DIR=corpus, TMPDIR=tmp)
    subprocess.run([tests_binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300, check=False)
    for name in sorted(os.listdir(corpus)):
        shutil.copytree(os.path.join(corpus, name), os.path.join(docs, "unit-" + name))
        cases.append(dict(name="unit-" + name, origin="unit", document="doc.txt"))

    examples = os.path.join(source_dir, "examples")
    sample = os.path.join(docs, "sample-letter")
    os.makedirs(sample)
    for name in SAMPLE_FILES:
        shutil.copy(os.path.join(examples, name), sample)
    cases.append(dict(name="sample-letter", origin="sample", document="letter.txt", arguments=SAMPLE_ARGUMENTS))

    regressions = os.path.join(source_dir, "tests", "fuzz", "regressions")
    for name in sorted(os.listdir(regressions)):
        path = os.path.join(regressions, name)
        if os.path.isfile(path):
            with open(path, "rb") as framed:
                write_files(os.path.join(docs, "regression-" + name), split_framed(framed.read()))
            cases.append(dict(name="regression-" + name, origin="regression", document="doc.txt"))

    for item in features.FEATURES:
        name = "feature-" + item["name"]
        write_files(os.path.join(docs, name), item["files"])
        if item["saved"] is not None:
            # The time the author saved the document, on the local clock.
            saved = time.mktime(tuple(item["saved"]) + (0, 0, -1))
            os.utime(os.path.join(docs, name, "doc.txt"), (saved, saved))
        cases.append(dict(name=name, origin="feature", document="doc.txt", arguments=item["arguments"]))
    return cases


def convert(directory, case, converter):
    """Converts one case in its own directory, as a user of the tool would."""
    rtf = os.path.splitext(case["document"])[0] + ".rtf"
    # A layout file found along PATH lies in the case's directory "path".
    env = dict(os.environ, PATH=os.path.join(directory, "path") + os.pathsep + os.environ.get("PATH", ""))
    try:
        command = [os.path.abspath(converter)] + case.get("arguments", []) + [case["document"], rtf]
        result = subprocess.run(command, cwd=directory, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=CONVERSION_SECONDS, check=False)
        case["result"] = result.returncode
    except subprocess.TimeoutExpired:
        case["result"] = None
    path = os.path.join(directory, rtf)
    case["rtf"] = path if case["result"] == 0 and os.path.exists(path) else None
    return case


def collect(work, source_dir, tests_binary, converter):
    os.makedirs(work, exist_ok=True)
    cases = gather(work, source_dir, tests_binary)
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        cases = list(pool.map(lambda case: convert(os.path.join(work, "docs", case["name"]), case, converter),
                              cases))
    with open(os.path.join(work, "manifest.json"), "w") as out:
        json.dump(cases, out, indent=1)
    return cases


def load(work):
    with open(os.path.join(work, "manifest.json")) as manifest:
        return json.load(manifest)
