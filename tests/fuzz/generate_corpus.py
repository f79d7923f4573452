#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz target.

  generate_corpus.py OUTDIR [--count N] [--seed S] [--cases DIR]

Writes valid Lumora documents, framed for the fuzz target (see
fuzz_target.cpp): the document, then "\\n@@@ NAME\\n" and the contents of each
side file (fonts INI file, layout files, included files), or a link or FIFO
planted in a side file's place ("\\n@@@ link NAME -> TARGET\\n",
"\\n@@@ fifo NAME\\n"). A few documents each show one feature; the rest mix
all features at random, from a fixed seed, so the same arguments always give
the same files.

--cases DIR frames the documents that the unit tests converted: run
lumora_tests with LUMORA_CORPUS_DIR=DIR first; every case directory there
holds doc.txt and its side files.
"""

import argparse
import hashlib
import os
import random
import struct
import sys

SEPARATOR = b"\n@@@ "
SIGNATURES = [b"Q7  PL", b"Q6  PL", b"Q5  PL", b"Q4  PL", b"Q3  PL", b"V3  PL", b"X3  PL"]
INLINE_STYLES = {b"Q7  PL", b"Q6  PL", b"Q5  PL"}
LAYOUT_STYLES = {b"Q4  PL", b"Q3  PL", b"V3  PL"}
CRLF = b"\r\n"

VARIABLES = [
    b"Benutzername", b"Benutzerfirma", b"Benutzerabteilung", b"Benutzerstrasse", b"Benutzerplz",
    b"Benutzerort", b"Benutzertel", b"Benutzerfax", b"Datei", b"PFDatei", b"Uhrzeit", b"Uhrzeit0",
    b"Stunde", b"Stunde0", b"Minute", b"Minute0", b"Datum", b"Datum0", b"Jahr4", b"Jahr2", b"Monat",
    b"Monat0", b"Monatsname", b"Tag", b"Tag0", b"Wochentag", b"DKurz", b"DKurz0", b"Seite",
    b"BENUTZERNAME", b"seite", b"A", b"#", b"A.1", b"x,y", b"ENVPATH", b"env", b"FN", b"dnr",
    b"Datenbank", b"PFDatenbank", b"Hallo", b"Tag00", b"{", b"}", b"\\", b"a{b}\\c",
]
WORDS = [b"Hallo", b"Welt", b"Brief", b"an", b"die", b"Firma", b"M\x81ller", b"Stra\xe1e", b"\x84rger",
         b"Gr\x94\xe1e", b"12", b"3,50", b"DM", b"Seite", b"Ende", b"und", b"oder", b"x"]


def frame(document, side_files):
    out = bytearray(document)
    for name, contents in side_files:
        out += SEPARATOR + name + b"\n" + contents
    return bytes(out)


# --- the source document's own parts ------------------------------------------------

def file_header(signature, command_char=b"."):
    return command_char + signature + b"       "


def header_line(rng, layout_name=None, printer=None):
    fields = []
    if printer is not None:
        fields.append(b"DR" + printer)
    if layout_name is not None:
        fields.append(b"UL=" + layout_name)
    extras = [b"MT=5", b"MB=3", b"Mb=2", b"PL=60", b"PL=70", b"PL=0", b"DB", b"Db", b"Dx=OTHER",
              b"NA=\"Kunde\"", b"NA=/a b/", b"#1", b"u", b"42", b"MT=-1", b"PL=+72"]
    fields += rng.sample(extras, rng.randint(0, 4))
    rng.shuffle(fields)
    return b" ".join(fields)


def ruler(rng):
    keys = []
    left = rng.randint(0, 20)
    keys.append(b"L=%d" % left)
    keys.append(b"R=" + rng.choice([b"60", b"65", b"70", b"82.6", b"83", b"0", b"-3"]))
    keys.append(b"E=" + rng.choice([b"5", b"8", b"10.5", b"10.05", b"10.95", b"2"]))
    if rng.random() < 0.6:
        keys.append(b"F=" + rng.choice([b"B", b"R", b"Z", b"L", b"b"]))
    if rng.random() < 0.6:
        keys.append(b"G=" + rng.choice([b"10", b"12", b"14", b"-4", b"0"]))
    if rng.random() < 0.6:
        keys.append(b"S=" + rng.choice([b"AB", b"ma", b"ZZ", b"YA", b"YD", b"GA", b"SL"]))
    if rng.random() < 0.6:
        keys.append(b"Z=" + rng.choice([b"1.5", b"A1.5", b"a1.5", b"1.125", b"1.995", b"2", b"0.75",
                                        b"1.12345", b"A2"]))
    if rng.random() < 0.6:
        items = rng.sample([b"R12", b"D_20", b"_5", b"15", b"Z\xf930", b"\xc440", b"R\xf950", b"D60"],
                           rng.randint(1, 5))
        keys.append(b"TAB=" + b" ".join(items))
    if rng.random() < 0.4:
        keys.append(b"TXT=\"" + rng.choice([b"Titel", b"\x9abersicht", b"Brief 100%", b"A", b"Teil {1}\\"]) + b"\"")
    rng.shuffle(keys)
    return b" ".join(keys)


def style_lines(rng, count):
    lines = []
    for _ in range(count):
        letter = rng.choice(b"ABCDEFGHZabz")
        head = rng.choice([b"#VO ", b"#vo ", b"#Vo   "])
        lines.append(head + bytes([letter]) + b" " + ruler(rng) + CRLF)
    return b"".join(lines)


def layout_file(rng, whole=True):
    data = bytearray([rng.choice([0, 1, 2, 3])])
    for i in range(26):
        defined = 1 if rng.random() < 0.4 or i == 0 else 0
        left = rng.randint(0, 300)
        first = left + rng.randint(-100, 100)
        right = rng.choice([700, 650, 0, 7, 900, 1200])
        tabs = [0xFFFF] * 19
        kinds = [0] * 19
        for j in range(rng.randint(0, 5)):
            tabs[rng.randint(0, 18)] = rng.randint(0, 1000)
            kinds[j] = rng.choice([0, 1, 2, 3, 0x12, 0x22, 0x31, 7])
        name = rng.choice([b"", b"Titel", b"Text", b"\x9aberschrift", b"Anschrift 1", b"{Kopf}\\"])
        length = rng.choice([len(name), len(name), 3, 0])
        record = struct.pack("<BHhH", defined, left, first, right)
        record += struct.pack("<19H", *tabs) + bytes(kinds)
        record += bytes([min(length, 20)]) + name.ljust(20, b"\0")[:20]
        assert len(record) == 85
        data += record
    if not whole:
        data = data[:rng.choice([1, 86, 500, 2000])]
    return bytes(data)


def fonts_ini(rng):
    lines = []
    for section in [b"PRINTER", b"LU30", b"LU40"]:
        lines.append(b"[" + section + b"]")
        for code in rng.sample([b"AB", b"MA", b"ZZ", b"YA", b"YB", b"GA", b"OA", b"TP", b"SL"], 4):
            lines.append(code + b"=" + rng.choice([b"Arial Narrow", b"Times", b"Wingdings", b"Courier",
                                                   b"Gill Sans MT Condensed Extra Bold Typeface",
                                                   b"C:\\FONTS\\X", b"X}{\\rtlch", b"{\\b}"]))
    return CRLF.join(lines) + CRLF


# --- the body ------------------------------------------------------------------------

def attribute(rng):
    choice = rng.randint(0, 12)
    if choice == 0:
        return b"\x01" + rng.choice([b"AB", b"ab", b"MA", b"ZZ", b"YA", b"YD", b"YQ", b"YR", b"A[", b"OA"])
    if choice == 1:
        return b"\x07" + rng.choice([b"12", b"10", b"24", b" 9", b"xx", b"-1"])
    if choice == 2:
        return b"\x0f" + bytes([rng.choice(b"JKLMNOPkx")])
    return bytes([rng.choice([0x04, 0x06, 0x08, 0x0B, 0x14, 0x15])])


def special(rng):
    return rng.choice([b"\x09", b"\x0c", b"\x1d", b"\x1e", b"\x1f", b"\x1a", b"\xff", b"\x0e", b"\x16",
                       b"\x17", b"\x0a", b"\x03ab", b"\\", b"{", b"}", b"\xb3", b"\xc4", b"\xed",
                       b"\xf9", b"\xfa", b"\xfe", b"\x84", b"\x94", b"\x81", b"\xe1", b"\x8dx",
                       b"\x00", b"\x02", b"\x05", b"\x10", b"\x7f", b"& ", b"&x"])


def variable(rng):
    name = rng.choice(VARIABLES)
    if rng.random() < 0.05:
        name = b"N" * rng.choice([127, 128, 129, 300])
    return b"&&" + name + b"&"


def text_line(rng):
    parts = []
    for _ in range(rng.randint(1, 10)):
        r = rng.random()
        if r < 0.45:
            parts.append(rng.choice(WORDS))
        elif r < 0.65:
            parts.append(attribute(rng))
        elif r < 0.8:
            parts.append(special(rng))
        elif r < 0.9:
            parts.append(variable(rng))
        else:
            parts.append(b" ")
        if rng.random() < 0.5:
            parts.append(b" ")
    line = b"".join(parts)
    if rng.random() < 0.15:
        line += b"\x8d\x0a" + rng.choice(WORDS)
    return line


def dot(c, letters, rest=b""):
    return c + letters + rest + CRLF


def header_footer_lines(rng, c):
    lines = []
    for _ in range(rng.randint(1, 3)):
        kind = rng.choice([b"H1", b"HE", b"h2", b"F1", b"FO", b"f3"])
        text = rng.choice([b" Seite #", b" Seite #+", b" &&Seite& von &&Datei&", b" \x06fett\x06 #",
                           b"", b" Kopf & # Ende", b" ##", b" \x01AB\x0712Gro\xe1", b" #\x8dx"])
        lines.append(dot(c, kind, text))
    return b"".join(lines)


def command_line(rng, c, include_names):
    choice = rng.randint(0, 17)
    if choice == 0:
        return dot(c, rng.choice([b"CB", b"CP", b"CX", b"cp"]))
    if choice == 1 and include_names:
        return dot(c, b"FI", b" " + rng.choice(include_names))
    if choice == 2:
        return header_footer_lines(rng, c)
    if choice == 3:
        return dot(c, b"GN", b" " + rng.choice(WORDS))
    if choice == 4:
        return dot(c, rng.choice([b"L ", b"LA", b"La", b"Lx"]),
                   rng.choice([b" 1.5", b" 1,5", b" 2", b" 1.255", b" 1.0999", b"", b" 0", b"1.5"]))
    if choice == 5:
        return dot(c, b"MF", b" " + rng.choice([b"A1+B2", b"SUM(A1:A3)", b"x" * 200, b"{A1}\\", b"}"]))
    if choice == 6:
        return dot(c, rng.choice([b"PA", b"pa"]))
    if choice == 7:
        return dot(c, b"PN", rng.choice([b" 5", b" -1", b""]))
    if choice == 8:
        return dot(c, b"PO", rng.choice([b" 2.5", b" 2", b" 2.95", b" 0,5", b""]))
    if choice == 9:
        return b"#AU " + bytes([rng.choice(b"BRZLb")]) + CRLF
    if choice == 10:
        return b"#AF " + ruler(rng) + CRLF
    if choice == 11:
        return b"#AL " + bytes([rng.choice(b"ABCZa1")]) + CRLF
    if choice == 12:
        return b"#SP SPALTEN Z=" + rng.choice([b"1", b"2", b"3", b"0"]) + CRLF
    if choice == 13:
        return rng.choice([b"#XX unbekannt", b"#", c, b"#VO A L=5"]) + CRLF
    if choice == 14:
        return dot(c, rng.choice([b"Q7", b"ZZ", b"C\r"]))
    return dot(c, b"L ", b" 1")


def body(rng, c, include_names, lines):
    out = []
    for _ in range(lines):
        r = rng.random()
        if r < 0.35:
            out.append(command_line(rng, c, include_names))
        elif r < 0.4:
            out.append(CRLF)
        else:
            out.append(text_line(rng) + CRLF)
    if rng.random() < 0.2:
        out.append(rng.choice([b"&", b"&&Seite", b"\x0d", b"\x8d", b"\x01A", b"\x07", c + b"FI"]))
    return b"".join(out)


def included_file(rng, c, names, depth):
    lines = []
    for _ in range(rng.randint(1, 5)):
        r = rng.random()
        if r < 0.3:
            lines.append(command_line(rng, c, names if depth < 2 else []))
        else:
            lines.append(text_line(rng) + CRLF)
    if rng.random() < 0.3:
        lines.append(b"&")
    return b"".join(lines)


# --- whole documents -----------------------------------------------------------------

def mixed_document(rng):
    signature = rng.choice(SIGNATURES)
    c = rng.choice([b".", b".", b".", b".", b"*", b"!", b"#"])
    printer = rng.choice([None, b"LJ4", b"TYM", b"LJTYM", b"EPSON", b""])
    side = []
    layout_name = None
    if signature in LAYOUT_STYLES:
        layout_name = rng.choice([None, b"BRIEF", b"Text", b"FEHLT"])
        file_name = (layout_name or b"STANDARD") + b".LAY"
        where = rng.random()
        if layout_name != b"FEHLT" and where < 0.5:
            side.append((file_name if rng.random() < 0.7 else file_name.lower(), layout_file(rng)))
        elif layout_name != b"FEHLT" and where < 0.8:
            side.append((b"path/" + file_name, layout_file(rng, rng.random() < 0.7)))
    elif rng.random() < 0.5:
        layout_name = rng.choice([b"BRIEF", b"X" * 25])
    document = file_header(signature, c) + header_line(rng, layout_name, printer) + CRLF
    if signature in INLINE_STYLES:
        document += style_lines(rng, rng.randint(1, 6))
    include_names = []
    for name in rng.sample([b"INC.TXT", b"TEIL2.TXT", b"sub/ANHANG.TXT", b"FEHLT.TXT"], rng.randint(0, 3)):
        include_names.append(name.replace(b"/", b"\\") if rng.random() < 0.3 else name.lower())
        if name != b"FEHLT.TXT":
            side.append((name, included_file(rng, c, include_names, 1)))
    if rng.random() < 0.5:
        side.append((b"LUWFONTS.INI", fonts_ini(rng)))
    if rng.random() < 0.1:
        side.append((b"HFTEMP.$$$", b"alter Inhalt"))
    document += body(rng, c, include_names, rng.randint(3, 25))
    return frame(document, side)


def feature_documents(rng):
    """One document for each feature group, so that each is in the corpus whole."""
    docs = []
    c = b"."
    # Every signature, with a plain body.
    for signature in SIGNATURES:
        docs.append(frame(file_header(signature) + b"MT=5 MB=3 PL=60" + CRLF + b"Hallo Welt" + CRLF, []))
    # Header line fields.
    for line in [b"DRLJ4 UL=BRIEF MT=5 MB=3 PL=60", b"DRTYM10 DB NA=\"Kunde\" #1", b"DR PL=70",
                 b"Dx  WORT", b"NA=/nie", b"NA\r\n", b"", b"u x\nMT=2", b"PL=0 MB=-3"]:
        docs.append(frame(file_header(b"X3  PL") + line + CRLF + b"Text" + CRLF, []))
    # Inline styles, then their use.
    styles = (b"#VO A L=5 R=70 E=5" + CRLF +
              b"#VO B L=10 R=70 E=8 G=12 S=AB F=B TAB=R12 D_20 Z=A1.5" + CRLF +
              b"#vo c TXT=\"\x9abersicht\" L=0 R=83 E=2 Z=1.125" + CRLF +
              b"#VO Z L=1.5 R=82.6 TAB=Z\xf930 \xc440 _5 15 F=Z" + CRLF +
              b"#VO D TXT=\"Teil {1}\\\" L=2" + CRLF)
    docs.append(frame(file_header(b"Q7  PL") + CRLF + styles + b"#AL B" + CRLF + b"Absatz" + CRLF +
                      b"#AL C" + CRLF + b"#AL a" + CRLF + b"Text" + CRLF, []))
    docs.append(frame(file_header(b"Q5  PL") + CRLF + styles + b"#AF L=3 R=60 TAB=R12" + CRLF + b"x" + CRLF, []))
    # Layout files: in the current directory, on the PATH, cut short, missing.
    docs.append(frame(file_header(b"Q4  PL") + b"UL=BRIEF" + CRLF + b"#AL A" + CRLF + b"Brief" + CRLF,
                      [(b"BRIEF.LAY", layout_file(rng))]))
    docs.append(frame(file_header(b"Q3  PL") + CRLF + b"#AL A" + CRLF + b"Text" + CRLF,
                      [(b"path/STANDARD.LAY", layout_file(rng))]))
    docs.append(frame(file_header(b"V3  PL") + b"UL=Kurz" + CRLF + b"Text" + CRLF,
                      [(b"kurz.lay", layout_file(rng, whole=False))]))
    docs.append(frame(file_header(b"Q4  PL") + b"UL=FEHLT" + CRLF + b"Text" + CRLF, []))
    # Every attribute byte and every special byte.
    attributes = (b"\x01AB Schrift \x01ma \x01ZZ \x01YA\x84\x94 \x01YD\x84 \x01A[ x\x07" + b"12gross\x0710klein"
                  b"\x07 9 \x06fett\x06 \x04doppel\x04 \x0bkursiv\x0b \x15unter\x15 \x08hoch\x08 \x14tief\x14 "
                  b"\x0fKrot\x0fK \x0fL\x0fK\x0fK\x0fL\x0fk")
    specials = b"a\x09b\x0cc\x1dd\x1ee\x1ff\x1ag\xffh\x0ei\x16j\x17k\x0al\x03xym\\n{o}p\xb3\xc4\xed\xf9\xfa\xfe"
    for printer in [b"", b"DRLJ4", b"DRTYM"]:
        docs.append(frame(file_header(b"X3  PL") + printer + CRLF + attributes + CRLF + specials + CRLF +
                          b"Wort\x8d\x0aWort \x8d\x0aWort\x1d\x8d\x0aende\x09\x8d\x0a\x8dx" + CRLF, []))
    # Line commands.
    commands = (dot(c, b"CB") + dot(c, b"CP") + dot(c, b"CX") + dot(c, b"GN", b" weg") +
                dot(c, b"L ", b" 1.5") + dot(c, b"LA", b" 2") + dot(c, b"L", b"1.5") + dot(c, b"L ") +
                dot(c, b"MF", b" A1+B2") + dot(c, b"MF", b" " + b"y" * 200) + dot(c, b"pa") +
                dot(c, b"PN", b" 5") + dot(c, b"PO", b" 2.5") + b"#AU B" + CRLF + b"#SP SPALTEN Z=2" + CRLF +
                dot(c, b"PO", b" 2.95") + b"#SP Z=1" + CRLF + b"#XX nichts" + CRLF + c + CRLF + b"#" + CRLF +
                b"Text" + CRLF)
    docs.append(frame(file_header(b"Q7  PL") + CRLF + b"#VO A L=5" + CRLF + commands, []))
    # Headers and footers, page numbers, their interplay with other commands.
    headers = (dot(c, b"H1", b" Kopf Seite #") + dot(c, b"HE", b" zweite #+ Zeile") + dot(c, b"F1", b" Fuss &&Seite&") +
               dot(c, b"PA") + b"Text" + CRLF + dot(c, b"FO", b" \x06fett") + b"#AU Z" + CRLF + b"nicht fett" + CRLF +
               dot(c, b"H1") + CRLF + dot(c, b"HX", b" nichts") + dot(c, b"F2", b" & #") + dot(c, b"FI", b" inc.txt") +
               b"Ende" + CRLF + dot(c, b"H1", b" am Ende"))
    docs.append(frame(file_header(b"X3  PL") + CRLF + headers,
                      [(b"INC.TXT", b"Anfang" + CRLF + dot(c, b"F1", b" im Anhang") + b"danach" + CRLF)]))
    # Field variables.
    variables = b" ".join(b"&&" + name + b"&" for name in VARIABLES)
    docs.append(frame(file_header(b"X3  PL") + CRLF + variables + CRLF + b"&&" + b"N" * 300 + b"& &x & &&&" +
                      CRLF + b"&", []))
    # Includes: nested, missing, with DOS path separators, a file that includes itself.
    docs.append(frame(file_header(b"X3  PL") + CRLF + dot(c, b"FI", b" teil1.txt") + dot(c, b"FI", b" FEHLT.TXT") +
                      dot(c, b"FI") + b"sub\\teil2.txt rest" + CRLF + b"Ende &",
                      [(b"TEIL1.TXT", b"Teil 1 " + CRLF + dot(c, b"FI", b" SUB/TEIL2.TXT") + b"&&Seite"),
                       (b"sub/teil2.txt", b"Teil 2\x06" + CRLF + dot(c, b"L ", b" 2"))]))
    docs.append(frame(file_header(b"X3  PL") + CRLF + dot(c, b"FI", b" SELBST.TXT") + b"Ende" + CRLF,
                      [(b"SELBST.TXT", b"noch einmal" + CRLF + dot(c, b"FI", b" selbst.txt"))]))
    docs.append(frame(file_header(b"X3  PL") + CRLF + b"Anfang" + CRLF + dot(c, b"FI", b" DOC.TXT"), []))
    # Fonts INI file with faces for every section.
    docs.append(frame(file_header(b"Q3  PL") + CRLF + b"\x01AB a \x01MA b \x01YB c \x01OA d" + CRLF,
                      [(b"LUWFONTS.INI", fonts_ini(rng))]))
    docs.append(frame(file_header(b"X3  PL") + b"DRLJ" + CRLF + b"\x01AB a \x01TP b" + CRLF,
                      [(b"luwfonts.ini", fonts_ini(rng))]))
    # Another command character, and a leftover temporary file.
    docs.append(frame(b"*X3  PL       " + CRLF + b"*PA" + CRLF + b".PA" + CRLF + b"*H1 Kopf #" + CRLF + b"x",
                      [(b"HFTEMP.$$$", b"alt")]))
    docs.append(frame(b"#Q7  PL       " + CRLF + b"#AU B" + CRLF + b"#PA" + CRLF + b"x", []))
    # Bad signatures and short files.
    for bad in [b"", b".", b".X3 PL", b".x3  PL       \r\nx", b".X3  PL"]:
        docs.append(frame(bad, []))
    return docs


def planted_documents(rng):
    """Links and FIFOs beside the document where it reads and writes files."""
    c = b"."
    headers = file_header(b"X3  PL") + CRLF + dot(c, b"H1", b" Kopf #") + b"Text" + CRLF + dot(c, b"F1", b" Fuss")
    include = file_header(b"X3  PL") + CRLF + dot(c, b"FI", b" INC.TXT") + b"Ende" + CRLF
    layout = file_header(b"Q4  PL") + CRLF + b"#AL A" + CRLF + b"Text" + CRLF
    fonts = file_header(b"X3  PL") + CRLF + b"\x01AB a \x01MA b" + CRLF
    victim = (b"OPFER.TXT", b"Inhalt des Benutzers")
    docs = [
        frame(headers, [victim, (b"link HFTEMP.$$$ -> OPFER.TXT", b"")]),
        frame(headers, [(b"link HFTEMP.$$$ -> NEU.TXT", b"")]),
        frame(headers, [(b"fifo HFTEMP.$$$", b"")]),
        frame(headers, [(b"link HFTEMP.$$$ -> /dev/zero", b"")]),
        frame(include, [(b"link INC.TXT -> /dev/zero", b"")]),
        frame(include, [(b"fifo INC.TXT", b"")]),
        frame(include, [(b"fifo ROHR", b""), (b"link INC.TXT -> ROHR", b"")]),
        frame(include, [(b"link INC.TXT -> path", b"")]),
        frame(include, [(b"link INC.TXT -> ZWEI.TXT", b""), (b"link ZWEI.TXT -> INC.TXT", b"")]),
        frame(include, [(b"sub/ECHT.TXT", b"echt" + CRLF + dot(c, b"FI", b" INC.TXT")),
                        (b"link INC.TXT -> sub/ECHT.TXT", b"")]),
        frame(layout, [(b"fifo STANDARD.LAY", b"")]),
        frame(layout, [(b"link path/STANDARD.LAY -> /dev/zero", b"")]),
        frame(layout, [(b"lay/BRIEF.LAY", layout_file(rng)), (b"link STANDARD.LAY -> lay/BRIEF.LAY", b"")]),
        frame(fonts, [(b"link LUWFONTS.INI -> /dev/zero", b"")]),
        frame(fonts, [(b"fifo LUWFONTS.INI", b"")]),
        frame(fonts, [(b"ini/F.INI", fonts_ini(rng)), (b"link LUWFONTS.INI -> ini/F.INI", b"")]),
    ]
    return docs


def framed_cases(directory):
    """The unit tests' documents: each case directory holds doc.txt and its side files."""
    inputs = []
    for case in sorted(os.listdir(directory)):
        root = os.path.join(directory, case)
        document_path = os.path.join(root, "doc.txt")
        if not os.path.isfile(document_path):
            continue
        with open(document_path, "rb") as f:
            document = f.read()
        side = []
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root)
                if relative == "doc.txt":
                    continue
                with open(path, "rb") as f:
                    side.append((relative.encode(), f.read()))
        inputs.append(frame(document, side))
    return inputs


def write_all(directory, inputs, prefix):
    os.makedirs(directory, exist_ok=True)
    for data in inputs:
        name = prefix + hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def main():
    parser = argparse.ArgumentParser(description="Writes the seed corpus of the fuzz target.")
    parser.add_argument("outdir")
    parser.add_argument("--count", type=int, default=300, help="mixed documents to write")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cases", help="directory of the unit tests' documents (LUMORA_CORPUS_DIR)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    inputs = feature_documents(rng)
    inputs += planted_documents(rng)
    inputs += [mixed_document(rng) for _ in range(args.count)]
    write_all(args.outdir, inputs, "gen-")
    written = len(inputs)
    if args.cases:
        cases = framed_cases(args.cases)
        write_all(args.outdir, cases, "case-")
        written += len(cases)
    print("%d inputs in %s" % (written, args.outdir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
