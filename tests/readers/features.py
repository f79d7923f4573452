"""Synthetic documents, one per feature, and what a reader must see of each.

A document is given as its bytes in the DOS code page. Expectations speak of
what a user of the reader sees: paragraph texts (a tab as \\t, the page-number
field as {page}), the attributes of chosen words, the header and footer, the
style names, tab stops, fonts, colours, breaks and columns.
"""

import struct


def document(body, header=b"", signature=b"X3  PL"):
    """Command character, signature, seven filler bytes, header line, body."""
    return b"." + signature + b" " * 7 + header + b"\r\n" + body


def lines(*texts):
    return b"".join(t + b"\r\n" for t in texts)


def layout_file(records, unit_code=0):
    """A layout file of 26 records: (index, left, first, right, [(pos, kind)], name)."""
    data = bytearray(2211)
    data[0] = unit_code
    for index, left, first, right, tabs, name in records:
        at = 1 + 85 * index
        data[at] = 1
        struct.pack_into("<HhH", data, at + 1, left, first, right)
        for j in range(19):
            position, kind = tabs[j] if j < len(tabs) else (0xFFFF, 0)
            struct.pack_into("<H", data, at + 7 + 2 * j, position)
            data[at + 45 + j] = kind
        data[at + 64] = len(name)
        data[at + 65:at + 65 + len(name)] = name
    return bytes(data)


BOLD, DOUBLE, ITALIC, UNDERLINE, SUPER, SUB = b"\x06", b"\x04", b"\x0b", b"\x15", b"\x08", b"\x14"


def font(code):
    return b"\x01" + code


# Every DOS byte above 0x7F but the soft line end 0x8D, sixteen to a line,
# after the umlauts, the section sign (0x1E) and the optional hyphen (0x1D).
HIGH_BYTES = [b for b in range(0x80, 0xFF) if b != 0x8D]
# The bytes whose DOS character exists in Windows code page 1252 stand for it;
# a few have replacements of their own: the box bar, the box line, the small
# phi and the bullets.
REPLACED = {0xB3: "|", 0xC4: "\u2014", 0xED: "\u00f8", 0xF9: "\u2022", 0xFA: "\u2022", 0xFE: "\u2022"}


def expected_high(byte):
    """The character a reader shows for a DOS byte, or None where only a best fit exists."""
    if byte in REPLACED:
        return REPLACED[byte]
    character = bytes([byte]).decode("cp437")
    try:
        character.encode("cp1252")
    except UnicodeEncodeError:
        return None
    return character


FEATURES = []


def feature(name, files, arguments=(), saved=None, **expect):
    """A feature document: its files, the options lumora2rtf gets, the local
    time it was saved (year, month, day, hour, minute, second), and what the
    readers must show."""
    FEATURES.append(dict(name=name, files=files, arguments=list(arguments), saved=saved, expect=expect))


USER_DATA = ("[User]\nName=Anna Sch\u00e4fer\nCompany=M\u00fcller & S\u00f6hne\nDepartment=Einkauf\n"
             "Street=Hauptstra\u00dfe 7\nPOBox=12345\nCity=M\u00fcnchen\nPhone=089 1234\nFax=089 1235\n"
             ).encode("utf-8")


feature(
    "attributes",
    {"doc.txt": document(lines(
        b"eins " + BOLD + b"fett" + BOLD + b" zwei " + ITALIC + b"kursiv" + ITALIC +
        b" drei " + UNDERLINE + b"unterstrichen" + UNDERLINE + b" vier",
        b"x" + SUPER + b"hoch" + SUPER + b" y" + SUB + b"tief" + SUB + b" z " +
        DOUBLE + b"doppelt" + DOUBLE + b" " + BOLD + ITALIC + b"beides" + ITALIC + b" nurfett" + BOLD,
        BOLD + b"weiter", b"fettzeile" + BOLD + b" normal"))},
    # The first text line of the body follows the space that closes the
    # header line's control word, and a reader shows that space.
    paragraphs=[" eins fett zwei kursiv drei unterstrichen vier",
                "xhoch ytief z doppelt beides nurfett",
                "weiter", "fettzeile normal"],
    marks=[("eins", set()), ("fett", {"bold"}), ("zwei", set()), ("kursiv", {"italic"}),
           ("drei", set()), ("unterstrichen", {"underline"}), ("vier", set()),
           ("hoch", {"superscript"}), ("tief", {"subscript"}), ("doppelt", {"bold"}),
           ("beides", {"bold", "italic"}), ("nurfett", {"bold"}),
           # An attribute goes on over the paragraph end until it is switched off.
           ("weiter", {"bold"}), ("fettzeile", {"bold"}), ("normal", set())])

feature(
    "code-page",
    {"doc.txt": document(
        lines(b"Umlaute: \x84\x94\x81 \x8e\x99\x9a \xe1", b"Paragraf \x1e 5 Silben\x1dtrennung") +
        b"".join(bytes(HIGH_BYTES[i:i + 16]) + b"\r\n" for i in range(0, len(HIGH_BYTES), 16)))},
    paragraphs=[" Umlaute: \u00e4\u00f6\u00fc \u00c4\u00d6\u00dc \u00df", "Paragraf \u00a7 5 Silben\u00adtrennung"] +
               [[expected_high(b) for b in HIGH_BYTES[i:i + 16]] for i in range(0, len(HIGH_BYTES), 16)])

feature(
    "paragraphs-and-tabs",
    {"doc.txt": document(lines(
        b"Erster Absatz", b"", b"Zweiter Absatz mit weichem\x8d\nZeilenende",
        b"a\tb\t\tc", b"\tEinzug", b"Ende") + b"letzte Zeile ohne Ende")},
    paragraphs=[" Erster Absatz", "", "Zweiter Absatz mit weichem Zeilenende",
                "a\tb\t\tc", "\tEinzug", "Ende", "letzte Zeile ohne Ende"])

feature(
    "tab-stops",
    {"doc.txt": document(lines(
        b"#VO A L=10 R=70 TXT=\"Grund\"",
        b"#VO B L=0 R=70 TAB=R40 Z\xf950 D_60 \xc412 TXT=\"Tabellen\"",
        b"#AL B", b"Name\tRechts\tMitte\t1,50\tStrich",
        b"#AF L=0 R=70 TAB=Z30 R55",
        b"frei\tmitte\trechts"), signature=b"Q7  PL")},
    paragraphs=["Name\tRechts\tMitte\t1,50\tStrich", "frei\tmitte\trechts"],
    styles=[(0, "Tabellen")],
    # A right tab at column 40, a centred one with dots at 50, a decimal one
    # with an underline at 60, a left one with hyphens at 12.
    tabs=[(0, [(1728, "left", "-"), (5760, "right", ""), (7200, "center", "."), (8640, "char", "_")]),
          (1, [(4320, "center", ""), (7920, "right", "")])])

feature(
    "styles-inline",
    {"doc.txt": document(lines(
        b"#VO A L=10 R=70 TXT=\"Grundtext\"",
        b"#VO B L=10 R=70 G=14 F=Z TXT=\"\x9aberschrift\"",
        b"#vo c L=20 R=60 E=15 F=B TXT=\"Einger\x81ckt\"",
        b"#VO D L=10 R=70",
        b"#AL B", b"Titel",
        b"#AL C", b"Einger\x81ckter Absatz",
        b"#AL D", b"Ohne Namen",
        b"#AL A", b"Grundtext"), header=b"DRLJ4", signature=b"Q7  PL")},
    paragraphs=["Titel", "Eingerückter Absatz", "Ohne Namen", "Grundtext"],
    # Style A has a number of its own, not Normal's.
    styles=[(0, "Überschrift"), (1, "Eingerückt"), (2, "Absatzstil D"), (3, "Grundtext")],
    # Left and first-line indent in twips, and the alignment.
    formats=[(0, 1440, 0, "center"), (1, 2880, -720, "justify"), (2, 1440, 0, "start"), (3, 1440, 0, "start")])

feature(
    "styles-layout",
    {"doc.txt": document(lines(
        b"#AL B", b"Anrede", b"#AL C", b"Gr\x81\xe1e\tam Ende", b"#AL A", b"Brieftext"),
        header=b"US=BRIEF", signature=b"Q4  PL"),
     "brief.lay": layout_file([
         (0, 100, 100, 700, [], b"Brief"),
         (1, 100, 50, 700, [(200, 2)], b"Anrede"),
         (2, 200, 200, 600, [(300, 3), (400, 1)], b"Gr\x81\xe1e")])},
    paragraphs=["Anrede", "Grüße\tam Ende", "Brieftext"],
    styles=[(0, "Anrede"), (1, "Grüße"), (2, "Brief")],
    formats=[(0, 1440, -720, "start"), (1, 2880, 0, "start"), (2, 1440, 0, "start")],
    tabs=[(1, [(4320, "center", ""), (5760, "char", "")])])

feature(
    "header-footer",
    {"doc.txt": document(lines(
        b".H1 Kopfzeile M\x81ller",
        b".H2 zweite " + BOLD + b"Kopf" + BOLD + b"zeile",
        b".F1 Seite # von Fu\xe1",
        b".FO &&Seite& und #+",
        b"Text " + ITALIC + b"des" + ITALIC + b" Rumpfs"))},
    paragraphs=["Text des Rumpfs"],
    header=[" Kopfzeile Müller", " zweite Kopfzeile"],
    footer=[" Seite {page} von Fuß", " {page} und {page}"],
    marks=[("des", {"italic"}), ("Rumpfs", set())])

feature(
    "fields",
    {"doc.txt": document(lines(
        b"Name: &&Benutzername& Firma: &&Benutzerfirma&",
        b"Abteilung: &&Benutzerabteilung& Anschrift: &&Benutzerstrasse&, &&Benutzerplz& &&Benutzerort&",
        b"Tel. &&Benutzertel&, Fax &&Benutzerfax&",
        b"Datei: &&Datei& Datum: &&Datum& Zeit: &&Uhrzeit& Seite: &&Seite&",
        b"Frei: &&Hallo& und & allein")),
     "user.ini": USER_DATA},
    arguments=["--user-data", "user.ini", "--date", "2024-03-05T09:07"],
    # The user data given and the date given; the page number stays a field.
    paragraphs=[" Name: Anna Sch\u00e4fer Firma: M\u00fcller & S\u00f6hne",
                "Abteilung: Einkauf Anschrift: Hauptstra\u00dfe 7, 12345 M\u00fcnchen",
                "Tel. 089 1234, Fax 089 1235",
                "Datei: doc.txt Datum: 5.3.2024 Zeit: 9:07 Seite: {page}",
                "Frei: &&Hallo& und & allein"],
    abiword=["Anna Sch\u00e4fer", "Datei: doc.txt Datum: 5.3.2024 Zeit: 9:07"])

feature(
    "dates",
    {"doc.txt": document(lines(
        b"Datum &&Datum& &&Datum0& &&DKurz& &&DKurz0&",
        b"Jahr &&Jahr4& &&Jahr2& Monat &&Monat& &&Monat0& &&Monatsname&",
        b"Tag &&Tag& &&Tag0& &&Wochentag&",
        b"Zeit &&Uhrzeit& &&Uhrzeit0& Stunde &&Stunde& &&Stunde0& Minute &&Minute& &&Minute0&",
        b"M\x81nchen, den &&Datum&"))},
    # The date is the time the document was saved; no user data: nothing.
    saved=(2024, 3, 5, 9, 7, 30),
    paragraphs=[" Datum 5.3.2024 05.03.2024 5.3.24 05.03.24",
                "Jahr 2024 24 Monat 3 03 M\u00e4rz",
                "Tag 5 05 Dienstag",
                "Zeit 9:07 09:07 Stunde 9 09 Minute 7 07",
                "M\u00fcnchen, den 5.3.2024"],
    abiword=["Dienstag", "M\u00fcnchen, den 5.3.2024"])

feature(
    "formulas",
    {"doc.txt": document(lines(
        b"Summe &&A& Ende", b".MF A+B*2", b"danach"))},
    # Both are hidden text, which LibreOffice's text export writes all the same.
    paragraphs=[" Summe  Ende", "danach"],
    text_export=[" Summe A Ende", " A+B*2danach"])

feature(
    "columns-and-breaks",
    {"doc.txt": document(lines(
        b"Vorspann", b"#SP Z=2", b"Spalte eins", b".CB", b"Spalte zwei", b"#SP Z=1", b"Einspaltig"))},
    paragraphs=[" Vorspann", "Spalte eins", "Spalte zwei", "Einspaltig"],
    breaks=[(2, "column")],
    columns=2)

feature(
    "page-break",
    {"doc.txt": document(lines(b"Seite eins", b".PA", b"Seite zwei"))},
    # LibreOffice starts the new page with an empty paragraph.
    paragraphs=[" Seite eins", "", "Seite zwei"],
    breaks=[(1, "page")])

feature(
    "fonts-and-colours",
    {"doc.txt": document(lines(
        b"Standard " + font(b"AB") + b"Serif " + font(b"ac") + b"Schmal " + font(b"ZZ") + b"Unbekannt",
        b"\x0fKLila\x0fK schwarz \x0fLBlau\x0fL"), header=b"DRLJ4"),
     "LUWFONTS.INI": b"[PRINTER]\r\nAB=Liberation Serif\r\nAC=Arial Narrow\r\n"},
    paragraphs=[" Standard Serif Schmal Unbekannt", "Lila schwarz Blau"],
    fonts=[("Standard", "Courier New"), ("Serif", "Liberation Serif"), ("Schmal", "Arial Narrow")],
    colours=[("Lila", "#7f007f"), ("schwarz", "#000000"), ("Blau", "#00007f")])

feature(
    "include",
    {"doc.txt": document(lines(b"Vor dem Einschub", b".FI TEIL.TXT", b"Nach dem Einschub")),
     "teil.txt": lines(b"Eingef\x81gter " + BOLD + b"Text" + BOLD, b"zweite Zeile")},
    paragraphs=[" Vor dem Einschub", "Eingefügter Text", "zweite Zeile", "Nach dem Einschub"],
    marks=[("Text", {"bold"}), ("zweite", set())])

# The sample letter of examples/, as its reader sees it.
SAMPLE = dict(
    paragraphs=["Müller & Söhne, Hauptstraße 7, 12345 Musterstadt", "", "Einladung zum Jubiläum",
                "Sehr geehrte Frau Berger,", "",
                "wir laden Sie herzlich zu unserem Jubiläumsfest am 14. Mai ein. Wir feiern "
                "75 Jahre Papier aus Meisterhand und freuen uns über jeden Gast.", "",
                "Programm", "\t14.00 Uhr\tEmpfang im Hof", "\t15.30 Uhr\tFestrede",
                "\t17.00 Uhr\tFührung durch die Mühle", "", "Mit freundlichen Grüßen", "",
                # The user's name from examples/user.ini.
                "Henriette Müller"],
    header=[" Müller & Söhne \u2022 Papier seit 1952"],
    footer=[" Seite {page} \u2022 letter.txt"],
    styles=[(0, "Absender"), (2, "Überschrift"), (3, "Brieftext"), (7, "Programm"), (10, "Programm"),
            (12, "Brieftext")],
    # The body paragraphs in style A with its indent.
    formats=[(3, 1440, 0, "start"), (12, 1440, 0, "start")],
    tabs=[(8, [(2160, "left", ""), (5760, "right", "")])],
    marks=[("Sehr", set()), ("Jubiläumsfest", {"bold"}), ("Meisterhand", {"italic"}),
           ("Programm", {"underline"}), ("Festrede", set())],
    fonts=[("Hauptstraße", "Garamond"), ("Einladung", "Arial Narrow"), ("Sehr", "Garamond")])
