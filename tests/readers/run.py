#!/usr/bin/env python3
"""Real RTF readers take the RTF files we write.

    run.py collect WORK SOURCE_DIR LUMORA_TESTS LUMORA2RTF
        gathers every test document and converts it (documents.py)
    run.py features WORK
        reads the feature documents and the sample letter with pandoc and
        LibreOffice and checks what each shows (features.py)
    run.py corpus WORK SHARD SHARDS
        reads every SHARDS-th of the other documents (unit tests, fuzzing
        reproducers) with both readers: each must be read within the limits
    run.py sample-page WORK SOURCE_DIR LUMORA2RTF PNG
        the first page of the sample letter as LibreOffice prints it

Where a reader is not installed, its checks say SKIPPED with the reason;
with neither reader the run exits 77, which CTest shows as skipped.
"""

import os
import re
import shutil
import sys
import threading
import time

import documents
import features
import readers

SKIP = 77


def log(text):
    print(text, flush=True)


class Run:
    """One reading of a set of cases by the installed readers."""

    def __init__(self, work, label, cases):
        self.work = os.path.join(work, label)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.cases = cases
        self.failures = []
        self.pandoc = {}
        self.odt = {}
        self.txt = {}
        self.abiword = {}
        self.unrtf = {}
        self.missing = readers.missing_readers()
        for reader, reason in sorted(self.missing.items()):
            log("readers: %s SKIPPED: %s" % (reader, reason))

    def read(self):
        start = time.monotonic()
        office = None
        if "libreoffice" not in self.missing:
            office = threading.Thread(target=self._read_with_libreoffice)
            office.start()
        slowest = (0.0, "")
        if "pandoc" not in self.missing:
            for case in self.cases:
                document, problem, seconds = readers.read_with_pandoc(case["rtf"])
                slowest = max(slowest, (seconds, case["name"]))
                if problem is not None:
                    self.failures.append("%s: %s (%s)" % (case["name"], problem, case["rtf"]))
                    continue
                try:
                    self.pandoc[case["name"]] = readers.pandoc_paragraphs(document)
                except ValueError as error:
                    self.failures.append("%s: pandoc: %s" % (case["name"], error))
        for case in self.cases:
            if "abiword" not in self.missing:
                text, problem = readers.read_with_abiword(self.work, case["rtf"])
                if problem is not None:
                    self.failures.append("%s: %s (%s)" % (case["name"], problem, case["rtf"]))
                else:
                    self.abiword[case["name"]] = text
            if "unrtf" not in self.missing:
                text, problem = readers.read_with_unrtf(case["rtf"])
                if problem is not None:
                    self.failures.append("%s: %s (%s)" % (case["name"], problem, case["rtf"]))
                else:
                    self.unrtf[case["name"]] = text
        if office is not None:
            office.join()
        log("readers: %d documents read in %.1f s; the slowest pandoc run %.1f s (%s)" % (
            len(self.cases), time.monotonic() - start, slowest[0], slowest[1]))

    def _read_with_libreoffice(self):
        inputs = os.path.join(self.work, "in")
        os.makedirs(inputs)
        names = {}
        for case in self.cases:
            flat = os.path.join(inputs, case["name"] + ".rtf")
            shutil.copyfile(case["rtf"], flat)
            names[flat] = case["name"]
        flat = sorted(names)
        for target, extension in (("odt", "odt"), ("txt:Text (encoded):UTF8", "txt")):
            outputs, failures = readers.convert_with_soffice(self.work, flat, target, extension)
            self.failures.extend(failures)
            for rtf, output in outputs.items():
                name = names[rtf]
                try:
                    if extension == "odt":
                        self.odt[name] = readers.Odt(output)
                    else:
                        with open(output, encoding="utf-8") as text:
                            self.txt[name] = text.read().lstrip("\ufeff")
                except Exception as error:  # a broken output is the reader's failure
                    self.failures.append("%s: LibreOffice %s unreadable: %s" % (name, extension, error))

    def finish(self):
        for failure in self.failures:
            log("readers: FAILED: " + failure)
        if len(self.missing) == len(readers.READERS):
            return SKIP
        return 1 if self.failures else 0


# What each reader shows of a feature document.

def matches(text, expected):
    """A paragraph text against an expectation: a string, or a list of characters
    in which None stands for any one character."""
    if isinstance(expected, str):
        return text == expected
    return len(text) == len(expected) and all(e is None or e == t for t, e in zip(text, expected))


def shown(expected):
    return expected if isinstance(expected, str) else "".join(e or "?" for e in expected)


FIELD = re.compile(r"\{(page|date|time)\}")


def plain_text_pattern(expected):
    """A paragraph as LibreOffice's text export writes it: fields hold their values."""
    if not isinstance(expected, str):
        return "".join("." if e is None else re.escape(e) for e in expected)
    parts = FIELD.split(expected)
    pattern = ""
    for index, part in enumerate(parts):
        pattern += (r"\d+" if part == "page" else r"[^\n]+") if index % 2 else re.escape(part)
    return pattern


# pandoc's RTF reader turns a tab into a space, keeps no empty paragraph and
# no leading or doubled space, and shows none of the three fields.
def pandoc_view(expected):
    if not isinstance(expected, str):
        return expected
    return " ".join(FIELD.sub("", expected).split())


# pandoc shows \up as superscript but reads \dn (our subscript) as nothing.
PANDOC_SHOWS = {"bold", "italic", "underline", "superscript"}


def find_word(chars, word):
    """The characters of the first occurrence of a word."""
    at = "".join(c for c, _ in chars).find(word)
    return None if at < 0 else chars[at:at + len(word)]


def check_pandoc(name, expect, paragraphs, failures):
    texts = [readers.text_of(p) for p in paragraphs]
    wanted = [pandoc_view(p) for p in expect["paragraphs"] if pandoc_view(p)]
    if len(texts) != len(wanted) or not all(matches(t, w) for t, w in zip(texts, wanted)):
        failures.append("%s: pandoc shows the paragraphs %r, not %r" % (name, texts, [shown(w) for w in wanted]))
    chars = [c for p in paragraphs for c in p + [("\n", frozenset())]]
    for word, attributes in expect.get("marks", []):
        found = find_word(chars, word)
        want = set(attributes) & PANDOC_SHOWS
        if found is None:
            failures.append("%s: pandoc does not show the word %r" % (name, word))
        elif any(set(a) != want for _, a in found):
            failures.append("%s: pandoc shows %r as %s, not %s" % (
                name, word, sorted(set().union(*(a for _, a in found))), sorted(want)))
    log("  pandoc      %s: %s" % (name, " | ".join(texts)))


def odt_word(odt, paragraphs, word):
    chars = [c for p in paragraphs for c in odt.chars(p) + [("\n", {})]]
    return find_word(chars, word)


def check_odt(name, expect, odt, failures):
    paragraphs = odt.body_paragraphs()
    texts = [readers.text_of(odt.chars(p)) for p in paragraphs]
    wanted = expect["paragraphs"]
    if len(texts) != len(wanted) or not all(matches(t, w) for t, w in zip(texts, wanted)):
        failures.append("%s: LibreOffice shows the paragraphs %r, not %r" % (
            name, texts, [shown(w) for w in wanted]))
    for word, attributes in expect.get("marks", []):
        found = odt_word(odt, paragraphs, word)
        if found is None:
            failures.append("%s: LibreOffice does not show the word %r" % (name, word))
            continue
        seen = {readers.odt_attributes(props) for _, props in found}
        if seen != {frozenset(attributes)}:
            failures.append("%s: LibreOffice shows %r as %s, not %s" % (
                name, word, sorted(set().union(*seen)), sorted(attributes)))
    for kind in ("header", "footer"):
        parts = [readers.text_of(odt.chars(p)) for p in odt.page_parts(kind)]
        if parts != expect.get(kind, []):
            failures.append("%s: LibreOffice shows the %s %r, not %r" % (name, kind, parts, expect.get(kind, [])))
    for index, style in expect.get("styles", []):
        got = odt.paragraph_style(paragraphs[index]) if index < len(paragraphs) else None
        if got != style:
            failures.append("%s: LibreOffice shows paragraph %d in the style %r, not %r" % (name, index, got, style))
    for index, left, first, alignment in expect.get("formats", []):
        got = odt.indents_and_alignment(paragraphs[index]) if index < len(paragraphs) else None
        if got != (left, first, alignment):
            failures.append("%s: LibreOffice shows paragraph %d with indents and alignment %r, not %r" % (
                name, index, got, (left, first, alignment)))
    for index, stops in expect.get("tabs", []):
        got = odt.tab_stops(paragraphs[index]) if index < len(paragraphs) else None
        if got != stops:
            failures.append("%s: LibreOffice shows paragraph %d with the tab stops %r, not %r" % (
                name, index, got, stops))
    for word, face in expect.get("fonts", []):
        found = odt_word(odt, paragraphs, word)
        faces = {readers.odt_font(props) for _, props in found or []}
        if faces != {face}:
            failures.append("%s: LibreOffice shows %r in the fonts %s, not %r" % (name, word, sorted(map(str, faces)), face))
    for word, colour in expect.get("colours", []):
        found = odt_word(odt, paragraphs, word)
        colours = {readers.odt_colour(props) for _, props in found or []}
        if colours != {colour}:
            failures.append("%s: LibreOffice shows %r in the colours %s, not %r" % (
                name, word, sorted(map(str, colours)), colour))
    for index, kind in expect.get("breaks", []):
        got = odt.break_before(paragraphs[index]) if index < len(paragraphs) else None
        if got != kind:
            failures.append("%s: LibreOffice shows before paragraph %d the break %r, not %r" % (name, index, got, kind))
    if "columns" in expect and expect["columns"] not in odt.column_counts():
        failures.append("%s: LibreOffice shows the column counts %r, not %d" % (
            name, odt.column_counts(), expect["columns"]))
    header = [readers.text_of(odt.chars(p)) for p in odt.page_parts("header")]
    footer = [readers.text_of(odt.chars(p)) for p in odt.page_parts("footer")]
    log("  LibreOffice %s: %s%s%s" % (name, " | ".join(texts), "  [header] " + " | ".join(header) if header else "",
                                      "  [footer] " + " | ".join(footer) if footer else ""))


def check_txt(name, expect, text, failures):
    # The text export writes hidden text too.
    pattern = "".join(plain_text_pattern(p) + r"\n" for p in expect.get("text_export", expect["paragraphs"]))
    if re.fullmatch(pattern, text) is None:
        failures.append("%s: LibreOffice's text export is %r" % (name, text))


def unrtf_characters(expected):
    """The characters of an expected paragraph that unrtf's text shows as they
    are: no white space, no field, nothing that stands for any character, no
    optional hyphen, and none beyond Latin-1 (code page 1252's 0x80-0x9F),
    which its text output gives ASCII stand-ins."""
    if isinstance(expected, str):
        expected = FIELD.sub("", expected)
    else:
        expected = [e for e in expected if e is not None]
    return [c for c in expected if not c.isspace() and c != "\u00ad" and (ord(c) < 0x80 or 0xA0 <= ord(c) <= 0xFF)]


def check_unrtf(name, expect, text, failures):
    """unrtf shows every character of the paragraphs, in their order."""
    wanted = [c for p in expect["paragraphs"] for c in unrtf_characters(p)]
    shown_chars = iter(c for c in text if not c.isspace())
    missing = [c for c in wanted if c not in shown_chars]
    if missing:
        failures.append("%s: unrtf does not show %r in order: %r" % (name, "".join(missing), text))


def check_abiword(name, expect, text, failures):
    """AbiWord's text shows the user-visible words asked for."""
    for word in expect.get("abiword", []):
        if word not in text:
            failures.append("%s: AbiWord does not show %r: %r" % (name, word, text))


def run_features(work):
    wanted = {"feature-" + f["name"]: f["expect"] for f in features.FEATURES}
    wanted["sample-letter"] = features.SAMPLE
    cases = [c for c in documents.load(work) if c["name"] in wanted]
    run = Run(work, "features", [c for c in cases if c["rtf"]])
    for case in cases:
        if not case["rtf"]:
            run.failures.append("%s: not converted (lumora2rtf exit %s)" % (case["name"], case["result"]))
    if len(cases) != len(wanted):
        run.failures.append("feature documents missing from the collection: %s" % sorted(
            set(wanted) - {c["name"] for c in cases}))
    run.read()
    for case in run.cases:
        name, expect = case["name"], wanted[case["name"]]
        if name in run.pandoc:
            check_pandoc(name, expect, run.pandoc[name], run.failures)
        if name in run.odt:
            check_odt(name, expect, run.odt[name], run.failures)
        if name in run.txt:
            check_txt(name, expect, run.txt[name], run.failures)
        if name in run.unrtf:
            check_unrtf(name, expect, run.unrtf[name], run.failures)
        if name in run.abiword:
            check_abiword(name, expect, run.abiword[name], run.failures)
    return run.finish()


def run_corpus(work, shard, shards):
    cases = [c for c in documents.load(work) if c["origin"] in ("unit", "regression")]
    mine = [c for i, c in enumerate(cases) if i % shards == shard and c["rtf"]]
    run = Run(work, "corpus-%d" % shard, mine)
    run.read()
    for case in mine:
        name = case["name"]
        if "libreoffice" not in run.missing and name in run.odt and run.odt[name].body is None:
            run.failures.append("%s: LibreOffice's ODT has no text" % name)
    log("readers: shard %d of %d: %d documents, %d not converted by lumora2rtf" % (
        shard, shards, len(mine), sum(1 for i, c in enumerate(cases) if i % shards == shard and not c["rtf"])))
    return run.finish()


def run_collect(work, source_dir, tests_binary, converter):
    cases = documents.collect(work, source_dir, tests_binary, converter)
    counts = {}
    for case in cases:
        counts[case["origin"]] = counts.get(case["origin"], 0) + 1
    log("readers: collected %s" % ", ".join("%d %s" % (n, o) for o, n in sorted(counts.items())))
    failed = [c["name"] for c in cases if c["origin"] in ("sample", "feature", "regression") and not c["rtf"]]
    if failed or counts.get("unit", 0) == 0:
        log("readers: FAILED: not converted: %s; unit documents: %d" % (failed, counts.get("unit", 0)))
        return 1
    return 0


def run_sample_page(work, source_dir, converter, png):
    """Converts the sample letter, prints its RTF to PDF with LibreOffice and
    makes a PNG of the first page with pdftoppm."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in documents.SAMPLE_FILES:
        shutil.copy(os.path.join(source_dir, "examples", name), work)
    case = documents.convert(work, dict(name="sample-letter", document="letter.txt",
                                        arguments=documents.SAMPLE_ARGUMENTS), converter)
    if case["rtf"] is None:
        log("sample-page: lumora2rtf failed on the sample letter")
        return 1
    missing = readers.missing_readers()
    if "libreoffice" in missing or shutil.which("pdftoppm") is None:
        log("sample-page: needs soffice and pdftoppm (packages libreoffice-writer-nogui, poppler-utils)")
        return 1
    outputs, failures = readers.convert_with_soffice(work, [case["rtf"]], "pdf", "pdf")
    if failures:
        log("sample-page: " + "; ".join(failures))
        return 1
    stem = os.path.splitext(os.path.abspath(png))[0]
    status, _, err, _ = readers.run_limited(["pdftoppm", "-png", "-r", "72", "-f", "1", "-l", "1",
                                             "-singlefile", outputs[case["rtf"]], stem],
                                            readers.SOFFICE_MEMORY, 120)
    if status != 0:
        log("sample-page: pdftoppm failed: " + err.decode("utf-8", "replace"))
        return 1
    log("sample-page: wrote " + png)
    return 0


def main(argv):
    command, work = argv[1], os.path.abspath(argv[2])
    if command == "collect":
        return run_collect(work, argv[3], argv[4], argv[5])
    if command == "features":
        return run_features(work)
    if command == "corpus":
        return run_corpus(work, int(argv[3]), int(argv[4]))
    if command == "sample-page":
        return run_sample_page(work, argv[3], argv[4], argv[5])
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
