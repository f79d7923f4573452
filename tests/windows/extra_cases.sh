#!/usr/bin/env bash
# Adds to a corpus the cases where the two platform layers meet the system
# most directly: every DOS byte above 0x7F through the code-page conversion,
# and a fonts INI file with the forms the INI look-up must read alike.
#
#   tests/windows/extra_cases.sh CORPUS_DIR
set -euo pipefail
corpus=$1

# A version-9 document: command character, signature, filler, empty header line.
document() {
    printf '.X3  PL       \r\n'
    printf "$@"
}

mkdir -p "$corpus/windows-codepage"
{
    document 'Umlaute:'
    for high in 8 9 a b c d e f; do
        for low in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
            printf "\\x$high$low"
        done
        printf '\r\n'
    done
} >"$corpus/windows-codepage/doc.txt"

mkdir -p "$corpus/windows-fonts-ini"
{
    document 'Fonts:'
    for code in AB AC AD AE AF AG AH AI AJ AK MA YA; do
        printf '\x01%s x ' "$code"
    done
    printf '\r\n'
} >"$corpus/windows-fonts-ini/doc.txt"
long=$(printf 'Face%.0s' $(seq 1 20))
printf '%s\r\n' \
    '; the faces of the printer' \
    '' \
    '  [ printer ]  ' \
    ' AB = "Quoted Face" ' \
    "AC='Single Quoted'" \
    "AD =  Spaced   Face	" \
    'ae=Lower Key' \
    'AF="Unbalanced' \
    'AG=' \
    "AH=$long" \
    'AI=Left=Right' \
    '  ; AJ=Commented' \
    'AB=Second Value' \
    '[PRINTER]' \
    'AJ=Second Section' \
    '[Other]' \
    'AK=Other Section' \
    >"$corpus/windows-fonts-ini/LUWFONTS.INI"

mkdir -p "$corpus/windows-fonts-ini-case"
document '\x01ABText\r\n' >"$corpus/windows-fonts-ini-case/doc.txt"
printf '[Printer]\nAB=Lower Case File, No Line End' >"$corpus/windows-fonts-ini-case/luwfonts.ini"

# Faces with every byte above 0x7F: the INI file is read in the ANSI code page.
mkdir -p "$corpus/windows-fonts-ini-high-bytes"
document '\x01ABx\x01ACy\r\n' >"$corpus/windows-fonts-ini-high-bytes/doc.txt"
{
    printf '[PRINTER]\r\nAB='
    for high in 8 9 a b c d e f; do
        for low in 0 1 2 3 4 5 6 7; do
            printf "\\x$high$low"
        done
    done
    printf '\r\nAC='
    for high in 8 9 a b c d e f; do
        for low in 8 9 a b c d e f; do
            printf "\\x$high$low"
        done
    done
    printf '\r\n'
} >"$corpus/windows-fonts-ini-high-bytes/LUWFONTS.INI"

# The case that compare.sh also converts with a missing source, a destination
# that cannot be created and a fonts INI prefix that names a directory.
mkdir -p "$corpus/windows-entry-points/fonts"
document '\x01ABText\r\n' >"$corpus/windows-entry-points/doc.txt"
printf '[PRINTER]\r\nAB=Face From The Prefix\r\n' >"$corpus/windows-entry-points/fonts/LUWFONTS.INI"

# Device names: on Windows they open a device, which no named file may be;
# on Linux there is no such file. Both builds report the files alike.
mkdir -p "$corpus/windows-device-names"
document '.FI NUL\r\n.FI CON\r\n.FI nul.txt\r\nText\r\n' >"$corpus/windows-device-names/doc.txt"

# DOS names in upper case for folders copied in lower case: Windows finds them
# by its own rule, Linux folder by folder without regard to case.
mkdir -p "$corpus/windows-dos-folders/texte" "$corpus/windows-dos-folders/daten/Alt"
document '.FI TEXTE\\ANHANG.TXT\r\n.FI daten\\ALT\\Liste.txt\r\n.FI TEXTE\\FEHLT.TXT\r\nText\r\n' \
    >"$corpus/windows-dos-folders/doc.txt"
printf 'Anhang\r\n' >"$corpus/windows-dos-folders/texte/anhang.txt"
printf 'Liste\r\n' >"$corpus/windows-dos-folders/daten/Alt/LISTE.TXT"

# DOS names with each umlaut of the code page, in file and folder names, as a
# folder copied from a DOS disk holds them: in UTF-8 and in the other case.
# The include command makes ASCII letters upper case and leaves the others.
mkdir -p "$corpus/windows-dos-umlauts/Über" "$corpus/windows-dos-umlauts/straße"
document '.FI m\x81ller9.txt\r\n.FI \x9Aber\\\x8Erger.txt\r\n.FI STRA\xE1E\\\x84PFEL.TXT\r\n.FI \x94L.TXT\r\n.FI \x99FEN.TXT\r\n.FI FEHLT\x81\x9A\x84\x8E\x94\x99\xE1.TXT\r\nEnde\r\n' \
    >"$corpus/windows-dos-umlauts/doc.txt"
printf 'M\x81ller\r\n' >"$corpus/windows-dos-umlauts/MÜLLER9.TXT"
printf '\x8Erger\r\n' >"$corpus/windows-dos-umlauts/Über/ärger.txt"
printf '\x8Epfel\r\n' >"$corpus/windows-dos-umlauts/straße/Äpfel.txt"
printf '\x99l\r\n' >"$corpus/windows-dos-umlauts/Öl.txt"
printf '\x94fen\r\n' >"$corpus/windows-dos-umlauts/öfen.txt"

# A document whose own name and folder hold letters of the ANSI code page,
# among them Œ and € where it differs from Latin-1: the folder walk of
# lumora2rtf.exe names it in that code page.
mkdir -p "$corpus/windows-ansi-names/Größe"
document 'Text\r\n' >"$corpus/windows-ansi-names/doc.txt"
document 'Preis\r\n' >"$corpus/windows-ansi-names/Größe/Œuvre €.txt"
