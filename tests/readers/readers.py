"""The RTF readers, run under limits, and what their outputs show.

pandoc reads one RTF file per run (`pandoc -f rtf -t json`); LibreOffice
reads a whole batch of RTF files per call (`soffice --headless
--convert-to ...`), with a private profile and home so that runs can go on
side by side; AbiWord (`abiword --to=txt`) and unrtf (`unrtf --text`) read
one file per run. Each reader process gets an address-space limit and a time
limit: a reader that runs away is killed and reported, never waited for.
"""

import json
import os
import re
import resource
import shutil
import signal
import subprocess
import time
import xml.etree.ElementTree as ET
import zipfile

PANDOC_MEMORY = 1 << 30  # bytes of address space
PANDOC_SECONDS = 30
SOFFICE_MEMORY = 4 << 30
SOFFICE_SECONDS = 240
# soffice drops the file arguments beyond about 250; a call takes fewer.
SOFFICE_BATCH = 200
ABIWORD_MEMORY = 2 << 30
ABIWORD_SECONDS = 60
UNRTF_MEMORY = 1 << 30
UNRTF_SECONDS = 30


def missing_readers():
    """The readers that cannot run here, each with the reason."""
    missing = {}
    if shutil.which("pandoc") is None:
        missing["pandoc"] = "no pandoc (package pandoc)"
    if shutil.which("soffice") is None:
        missing["libreoffice"] = "no soffice (package libreoffice-writer-nogui)"
    if shutil.which("abiword") is None:
        missing["abiword"] = "no abiword (package abiword)"
    if shutil.which("unrtf") is None:
        missing["unrtf"] = "no unrtf (package unrtf)"
    return missing


READERS = ("pandoc", "libreoffice", "abiword", "unrtf")


def _limited(memory):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    return apply


def run_limited(command, memory, seconds, env=None, cwd=None):
    """Runs a command in its own process group under the limits.

    Returns (exit status or None when it was killed for time, stdout, stderr,
    seconds taken)."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, cwd=cwd, start_new_session=True,
                               preexec_fn=_limited(memory))
    try:
        out, err = process.communicate(timeout=seconds)
        status = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        status = None
    # Helpers of the reader that outlive it belong to its group.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    return status, out, err, time.monotonic() - start


def read_with_pandoc(rtf_path):
    """(the pandoc document of one RTF file or None, the reason of a failure, seconds).

    A warning of pandoc's (such as text that is not UTF-8) is a failure."""
    status, out, err, seconds = run_limited(["pandoc", "-f", "rtf", "-t", "json", rtf_path],
                                            PANDOC_MEMORY, PANDOC_SECONDS)
    if status is None:
        return None, "pandoc ran longer than %d s" % PANDOC_SECONDS, seconds
    message = err.decode("utf-8", "replace").strip().splitlines()
    if status != 0:
        return None, "pandoc exit %d after %.1f s: %s" % (status, seconds, message[-1] if message else ""), seconds
    if message:
        return None, "pandoc warns: %s" % " / ".join(message), seconds
    try:
        return json.loads(out), None, seconds
    except ValueError as error:
        return None, "pandoc wrote no JSON: %s" % error, seconds


def read_with_abiword(work, rtf_path):
    """(AbiWord's text of one RTF file or None, the reason of a failure)."""
    home = os.path.join(work, "abiword-home")
    os.makedirs(home, exist_ok=True)
    output = os.path.join(work, "abiword.txt")
    if os.path.exists(output):
        os.remove(output)
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, LC_ALL="C.UTF-8")
    status, _, err, seconds = run_limited(["abiword", "--to=txt", "-o", output, rtf_path],
                                          ABIWORD_MEMORY, ABIWORD_SECONDS, env=env)
    if status is None:
        return None, "AbiWord ran longer than %d s" % ABIWORD_SECONDS
    if status != 0 or not os.path.exists(output):
        message = err.decode("utf-8", "replace").strip().splitlines()
        return None, "AbiWord exit %s after %.1f s: %s" % (status, seconds, message[-1] if message else "no text")
    with open(output, encoding="utf-8", errors="replace") as text:
        return text.read(), None


def read_with_unrtf(rtf_path):
    """(unrtf's text of one RTF file or None, the reason of a failure). Its
    text output is in code page 1252; the lines of its own begin with ###."""
    status, out, err, seconds = run_limited(["unrtf", "--text", rtf_path], UNRTF_MEMORY, UNRTF_SECONDS)
    if status is None:
        return None, "unrtf ran longer than %d s" % UNRTF_SECONDS
    if status != 0:
        message = err.decode("utf-8", "replace").strip().splitlines()
        return None, "unrtf exit %d after %.1f s: %s" % (status, seconds, message[-1] if message else "")
    text = out.decode("cp1252", "replace")
    return "\n".join(line for line in text.splitlines() if not line.startswith("###")), None


def soffice_environment(work):
    """HOME and TMPDIR of our own: CI may run as root with no usable HOME."""
    home = os.path.join(work, "home")
    tmp = os.path.join(work, "tmp")
    os.makedirs(home, exist_ok=True)
    os.makedirs(tmp, exist_ok=True)
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER")}
    env.update(HOME=home, TMPDIR=tmp, SAL_USE_VCLPLUGIN="svp", LC_ALL="C.UTF-8")
    return env


def convert_with_soffice(work, rtf_paths, target, extension):
    """Converts every RTF file with LibreOffice into `work`/out-`extension`.

    `target` is the --convert-to argument. The names of the RTF files must
    differ. Returns ({rtf path: output path}, [failure texts])."""
    out_dir = os.path.join(work, "out-" + extension)
    os.makedirs(out_dir, exist_ok=True)
    profile = "file://" + os.path.abspath(os.path.join(work, "profile"))
    env = soffice_environment(work)
    outputs = {}
    failures = []
    for first in range(0, len(rtf_paths), SOFFICE_BATCH):
        batch = rtf_paths[first:first + SOFFICE_BATCH]
        command = ["soffice", "-env:UserInstallation=" + profile, "--headless", "--invisible",
                   "--nologo", "--nodefault", "--norestore", "--nolockcheck",
                   "--convert-to", target, "--outdir", out_dir] + batch
        status, out, err, seconds = run_limited(command, SOFFICE_MEMORY, SOFFICE_SECONDS, env=env)
        if status is None:
            failures.append("soffice ran longer than %d s on %d documents" % (SOFFICE_SECONDS, len(batch)))
        elif status != 0:
            failures.append("soffice exit %d: %s" % (status, err.decode("utf-8", "replace").strip()))
        for rtf in batch:
            stem = os.path.splitext(os.path.basename(rtf))[0]
            output = os.path.join(out_dir, stem + "." + extension)
            if os.path.exists(output):
                outputs[rtf] = output
            else:
                failures.append("LibreOffice gave no %s for %s" % (extension, rtf))
    return outputs, failures


# pandoc's JSON: paragraphs as runs of characters with the attributes in force.

PANDOC_ATTRIBUTES = {"Strong": "bold", "Emph": "italic", "Underline": "underline",
                     "Superscript": "superscript", "Subscript": "subscript",
                     "Strikeout": "strikeout", "SmallCaps": "smallcaps"}


def _pandoc_inlines(inlines, attributes, chars):
    for inline in inlines:
        kind = inline["t"]
        content = inline.get("c")
        if kind == "Str":
            chars.extend((c, attributes) for c in content)
        elif kind in ("Space", "SoftBreak"):
            chars.append((" ", attributes))
        elif kind == "LineBreak":
            chars.append(("\n", attributes))
        elif kind in PANDOC_ATTRIBUTES:
            _pandoc_inlines(content, attributes | {PANDOC_ATTRIBUTES[kind]}, chars)
        elif kind in ("Span", "Link"):
            _pandoc_inlines(content[1], attributes, chars)
        elif kind == "Quoted":
            mark = '"' if content[0]["t"] == "DoubleQuote" else "'"
            chars.append((mark, attributes))
            _pandoc_inlines(content[1], attributes, chars)
            chars.append((mark, attributes))
        elif kind in ("Code", "Math", "RawInline"):
            chars.extend((c, attributes) for c in content[-1])
        elif kind == "Note":
            pass
        else:
            raise ValueError("pandoc inline of an unknown kind: " + kind)


def pandoc_paragraphs(document):
    """The text blocks of a pandoc document in order: lists of (char, attributes)."""
    paragraphs = []

    def blocks(items):
        for block in items:
            kind = block["t"]
            if kind in ("Para", "Plain"):
                chars = []
                _pandoc_inlines(block["c"], frozenset(), chars)
                paragraphs.append(chars)
            elif kind == "Header":
                chars = []
                _pandoc_inlines(block["c"][2], frozenset(), chars)
                paragraphs.append(chars)
            elif kind in ("BlockQuote", "Div"):
                blocks(block["c"] if kind == "BlockQuote" else block["c"][1])
            elif kind in ("BulletList", "OrderedList"):
                for item in block["c"] if kind == "BulletList" else block["c"][1]:
                    blocks(item)
            elif kind == "Table":
                blocks_in_table(block["c"])
            elif kind == "HorizontalRule":
                pass
            else:
                raise ValueError("pandoc block of an unknown kind: " + kind)

    def blocks_in_table(value):
        # Tables hold blocks deep inside cells; gather every list of blocks.
        if isinstance(value, list):
            if value and all(isinstance(v, dict) and "t" in v for v in value):
                blocks(value)
            else:
                for v in value:
                    blocks_in_table(v)

    if "pandoc-api-version" not in document:
        raise ValueError("not a pandoc JSON document")
    blocks(document["blocks"])
    return paragraphs


# LibreOffice's ODT: paragraphs of the body, the header and the footer, with
# the effective character properties of every character.

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
}


def _q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


FIELD_MARKS = {_q("text:page-number"): "{page}", _q("text:date"): "{date}",
               _q("text:time"): "{time}", _q("text:file-name"): "{file}",
               _q("text:author-name"): "{author}", _q("text:sender-lastname"): "{user}"}


def style_name(encoded):
    """An ODF style name as shown to the user: _20_ is a space, _xx_ a hex code."""
    return re.sub(r"_([0-9A-Fa-f]{2,4})_", lambda m: chr(int(m.group(1), 16)), encoded)


def length_in_twips(text):
    value = re.fullmatch(r"(-?[0-9.]+)(in|cm|mm|pt)", text)
    if value is None:
        raise ValueError("a length in no known unit: " + text)
    number, unit = float(value.group(1)), value.group(2)
    return round(number * {"in": 1440, "cm": 1440 / 2.54, "mm": 144 / 2.54, "pt": 20}[unit])


class Odt:
    """The parts of one ODT file that a reader shows."""

    def __init__(self, path):
        with zipfile.ZipFile(path) as archive:
            self.content = ET.fromstring(archive.read("content.xml"))
            self.styles_root = ET.fromstring(archive.read("styles.xml"))
        self.styles = {}  # (family, name) -> element, automatic and named alike
        for root in (self.styles_root, self.content):
            for group in ("office:styles", "office:automatic-styles"):
                for container in root.iter(_q(group)):
                    for style in container.findall(_q("style:style")):
                        key = (style.get(_q("style:family")), style.get(_q("style:name")))
                        self.styles.setdefault(key, style)
        self.named = {}  # encoded name -> element, only the named paragraph styles
        for container in self.styles_root.iter(_q("office:styles")):
            for style in container.findall(_q("style:style")):
                if style.get(_q("style:family")) == "paragraph":
                    self.named[style.get(_q("style:name"))] = style
        self.body = self.content.find(_q("office:body")).find(_q("office:text"))

    def _chain(self, family, name):
        chain = []
        while name is not None and (family, name) in self.styles and len(chain) < 32:
            style = self.styles[(family, name)]
            chain.append(style)
            name = style.get(_q("style:parent-style-name"))
        return chain

    def properties(self, family, name, kind):
        """The merged properties of one kind ('text', 'paragraph') of a style and its parents."""
        merged = {}
        for style in reversed(self._chain(family, name)):
            element = style.find(_q("style:%s-properties" % kind))
            if element is not None:
                merged.update(element.attrib)
        return merged

    def paragraph_style(self, paragraph):
        """The user-visible name of the named style behind a paragraph."""
        for style in self._chain("paragraph", paragraph.get(_q("text:style-name"))):
            name = style.get(_q("style:name"))
            if name in self.named:
                return style_name(self.named[name].get(_q("style:display-name")) or name)
        return None

    def tab_stops(self, paragraph):
        """(position in twips, type, leader text) of the paragraph's tab stops."""
        for style in self._chain("paragraph", paragraph.get(_q("text:style-name"))):
            stops = style.find(_q("style:paragraph-properties") + "/" + _q("style:tab-stops"))
            if stops is not None:
                return [(length_in_twips(stop.get(_q("style:position"))),
                         stop.get(_q("style:type"), "left"),
                         stop.get(_q("style:leader-text"), ""))
                        for stop in stops.findall(_q("style:tab-stop"))]
        return []

    def paragraphs(self, container):
        """The text:p and text:h elements below a container, in document order."""
        return [e for e in container.iter() if e.tag in (_q("text:p"), _q("text:h"))]

    def chars(self, paragraph):
        """(char, character properties) for every character of a paragraph."""
        base = self.properties("paragraph", paragraph.get(_q("text:style-name")), "text")
        chars = []

        def walk(element, props):
            def add(text):
                chars.extend((c, props) for c in text)
            add(element.text or "")
            for child in element:
                if child.tag == _q("text:span"):
                    merged = dict(props)
                    merged.update(self.properties("text", child.get(_q("text:style-name")), "text"))
                    # Hidden text shows nothing.
                    if merged.get(_q("text:display")) != "none":
                        walk(child, merged)
                elif child.tag == _q("text:s"):
                    add(" " * int(child.get(_q("text:c"), "1")))
                elif child.tag == _q("text:tab"):
                    add("\t")
                elif child.tag == _q("text:line-break"):
                    add("\n")
                elif child.tag == _q("text:hidden-text"):
                    pass
                elif child.tag in FIELD_MARKS:
                    add(FIELD_MARKS[child.tag])
                elif child.tag in (_q("text:bookmark"), _q("text:bookmark-start"),
                                   _q("text:bookmark-end"), _q("text:soft-page-break"),
                                   _q("office:annotation")):
                    pass
                else:
                    walk(child, props)
                add(child.tail or "")
        walk(paragraph, base)
        return chars

    def body_paragraphs(self):
        return self.paragraphs(self.body)

    def page_parts(self, kind):
        """The paragraphs of every header or footer ('header', 'footer') of the master pages."""
        found = []
        for master in self.styles_root.iter(_q("style:master-page")):
            for part in master:
                if part.tag == _q("style:" + kind):
                    found.extend(self.paragraphs(part))
        return found

    def indents_and_alignment(self, paragraph):
        """(left indent, first-line indent in twips, alignment) of a paragraph."""
        props = self.properties("paragraph", paragraph.get(_q("text:style-name")), "paragraph")
        return (length_in_twips(props.get(_q("fo:margin-left"), "0in")),
                length_in_twips(props.get(_q("fo:text-indent"), "0in")),
                props.get(_q("fo:text-align"), "start"))

    def break_before(self, paragraph):
        """'page' or 'column' for a break before the paragraph; a paragraph that
        starts a page style of its own starts a new page."""
        name = paragraph.get(_q("text:style-name"))
        found = self.properties("paragraph", name, "paragraph").get(_q("fo:break-before"))
        if found is None and any(s.get(_q("style:master-page-name")) for s in self._chain("paragraph", name)):
            found = "page"
        return found

    def column_counts(self):
        """Every column count that a section or page layout of the document sets."""
        counts = []
        for root in (self.content, self.styles_root):
            for columns in root.iter(_q("style:columns")):
                counts.append(int(columns.get(_q("fo:column-count"), "1")))
        return counts


def text_of(chars):
    return "".join(c for c, _ in chars)


def odt_attributes(props):
    """The attributes of our vocabulary that a set of ODT character properties shows."""
    found = set()
    weight = props.get(_q("fo:font-weight"), "normal")
    if weight == "bold" or (weight.isdigit() and int(weight) >= 600):
        found.add("bold")
    if props.get(_q("fo:font-style"), "normal") in ("italic", "oblique"):
        found.add("italic")
    if props.get(_q("style:text-underline-style"), "none") != "none":
        found.add("underline")
    position = props.get(_q("style:text-position"), "0%").split()[0]
    if position == "super" or (position.endswith("%") and float(position[:-1]) > 0):
        found.add("superscript")
    if position == "sub" or (position.endswith("%") and float(position[:-1]) < 0):
        found.add("subscript")
    if props.get(_q("style:text-line-through-style"), "none") != "none":
        found.add("strikeout")
    return frozenset(found)


def odt_font(props):
    return props.get(_q("style:font-name"))


def odt_colour(props):
    return props.get(_q("fo:color"))
