#!/usr/bin/env python3
"""Writes a synthetic archive of documents for the batch benchmark.

    bench/make_archive.py DIR [DOCUMENTS] [--layouts=present|missing]

DOCUMENTS (default 3000) documents of about 6 KB in folders of 30, each
folder with its fonts INI file, its layout file and an included file in a
sub-folder, as archives copied off old disks have them. The content is
fixed, so that every run converts the same bytes.

With --layouts, three documents in ten name a layout of their own ("UL=BRIEF")
besides the folder's STANDARD.LAY: "present" puts BRIEF.LAY into every folder,
"missing" leaves it out, so that those documents look for it along PATH and
warn. Both archives hold the same documents.
"""
import os
import random
import struct
import sys

SIGNATURES = ["Q7  PL", "Q6  PL", "Q5  PL", "Q4  PL", "Q3  PL", "V3  PL", "X3  PL"]
WORDS = ("Sehr geehrte Damen und Herren wir freuen uns \x81ber Ihre Anfrage vom M\x84rz "
         "die Lieferung erfolgt in K\x81rze Preise zuz\x81glich Mehrwertsteuer Gr\x81\xe1e "
         "M\x81ller S\x94hne Abteilung Rechnung Angebot Termin Besprechung").split()


def font_codes(rng, count):
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return sorted({rng.choice(letters) + rng.choice(letters) for _ in range(count)})


def fonts_ini(rng):
    lines = []
    for section in ("PRINTER", "LU30", "LU40"):
        lines.append("[%s]" % section)
        for code in font_codes(rng, 120):
            lines.append("%s=Face %s %s" % (code, section, code))
        lines.append("")
    return "\r\n".join(lines).encode("latin-1")


def layout(rng):
    data = bytearray(2211)
    for index in range(6):
        at = 1 + 85 * index
        name = ("Stil%d" % index).encode()
        data[at] = 1
        struct.pack_into("<HhH", data, at + 1, rng.randrange(0, 40), 0, rng.randrange(0, 20))
        for tab in range(19):
            struct.pack_into("<H", data, at + 7 + 2 * tab, 0xFFFF)
        data[at + 64] = len(name)
        data[at + 65:at + 65 + len(name)] = name
    return bytes(data)


def paragraph(rng, codes):
    words = []
    for _ in range(rng.randrange(12, 30)):
        word = rng.choice(WORDS)
        roll = rng.random()
        if roll < 0.08:
            word = "\x01" + rng.choice(codes) + word
        elif roll < 0.12:
            word = "\x06" + word + "\x06"
        elif roll < 0.15:
            word = "\x0b" + word + "\x0b"
        words.append(word)
    return " ".join(words) + "\r\n"


def document(rng, codes, number, named_layout):
    signature = rng.choice(SIGNATURES)
    body = [".H1 Firma M\x81ller - Seite #\r\n", ".F1 Brief %d\r\n" % number]
    size = 0
    include = number % 3 == 0  # every third document includes the folder's attachment
    while size < 5600:
        piece = paragraph(rng, codes)
        if rng.random() < 0.05:
            piece += "#AL A\r\n"
        body.append(piece)
        size += len(piece)
        if include and size > 3000:
            body.append(".FI ANLAGEN\\ANHANG.TXT\r\n")
            include = False
    layout_field = " UL=BRIEF" if named_layout else ""
    text = "." + signature + "       MT=5 MB=3" + layout_field + "\r\n" + "".join(body)
    return text.encode("latin-1")


def main():
    options = [a for a in sys.argv[1:] if a.startswith("--")]
    operands = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = operands[0]
    count = int(operands[1]) if len(operands) > 1 else 3000
    layouts = None
    for option in options:
        if option in ("--layouts=present", "--layouts=missing"):
            layouts = option.split("=", 1)[1]
        else:
            sys.exit("make_archive.py: unknown option " + option)
    rng = random.Random(1987)
    for folder_number in range((count + 29) // 30):
        folder = os.path.join(root, "disk%02d" % (folder_number // 10), "ordner%03d" % folder_number)
        os.makedirs(os.path.join(folder, "ANLAGEN"), exist_ok=True)
        with open(os.path.join(folder, "LUWFONTS.INI"), "wb") as out:
            out.write(fonts_ini(rng))
        with open(os.path.join(folder, "STANDARD.LAY"), "wb") as out:
            out.write(layout(rng))
        if layouts is not None:
            named = layout(rng)  # drawn in both archives, so the documents stay the same
            if layouts == "present":
                with open(os.path.join(folder, "BRIEF.LAY"), "wb") as out:
                    out.write(named)
        with open(os.path.join(folder, "ANLAGEN", "anhang.txt"), "wb") as out:
            out.write(("Anlage zu Ordner %d: Preisliste mit \x81bersicht\r\n" % folder_number).encode("latin-1") * 8)
        codes = font_codes(rng, 40)
        for index in range(30):
            number = folder_number * 30 + index
            if number >= count:
                break
            with open(os.path.join(folder, "BRIEF%03d.TXT" % index), "wb") as out:
                out.write(document(rng, codes, number, layouts is not None and number % 10 < 3))


if __name__ == "__main__":
    main()
