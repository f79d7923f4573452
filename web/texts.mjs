// The page's texts in German and English; the browser's language chooses.
export const texts = {
  en: {
    title: "Lumora für DOS to RTF",
    intro: "Converts documents of the DOS word processor Lumora für DOS into RTF files that today's word processors open. Everything happens here in your browser: no file leaves your computer.",
    chooseFiles: "Choose files…",
    chooseFolder: "Choose a folder…",
    dropHint: "or drop files or a folder here. Choose the whole folder of an archive, so that the fonts file LUWFONTS.INI, layout files and included files beside the documents are found.",
    hostDialect: "Write the host word processor's RTF (instead of standard RTF for today's word processors)",
    progress: "Progress",
    results: "Results",
    downloadAll: "Download all RTF files as a zip file",
    download: (name) => `Download ${name}`,
    preview: "Preview",
    previewOf: (name) => `Preview of ${name}`,
    previewNote: "Text with paragraphs, bold and italic only; the RTF file holds everything.",
    converting: (done, total) => `Converting: ${done} of ${total} files`,
    converted: "converted",
    warnings: (names) => `converted, with warnings: cannot open ${names.join(", ")}`,
    notDocument: "skipped: not a Lumora document",
    failed: (why) => why ? `failed: ${why}` : "failed",
    conflict: (other) => `failed: its RTF file would be that of ${other}`,
    summary: (c) => `${c.converted} converted, ${c.warnings} of them with warnings, ${c.notDocument} not Lumora documents, ${c.failed} failed.`,
    workerFailed: (why) => `The converter could not run: ${why}`,
    nothingChosen: "No files were chosen.",
    zipFailed: "The RTF files are too many or too large for one zip file (65,535 files, 4 GB): download them alone, or convert the archive's folders one at a time.",
  },
  de: {
    title: "Lumora für DOS nach RTF",
    intro: "Wandelt Dokumente des DOS-Textprogramms Lumora für DOS in RTF-Dateien um, die heutige Textprogramme öffnen. Alles geschieht hier in Ihrem Browser: Keine Datei verlässt Ihren Rechner.",
    chooseFiles: "Dateien wählen…",
    chooseFolder: "Ordner wählen…",
    dropHint: "oder Dateien oder einen Ordner hierher ziehen. Wählen Sie den ganzen Ordner eines Archivs, damit die Schriftdatei LUWFONTS.INI, Layout-Dateien und eingefügte Dateien neben den Dokumenten gefunden werden.",
    hostDialect: "RTF des Host-Textprogramms schreiben (statt Standard-RTF für heutige Textprogramme)",
    progress: "Fortschritt",
    results: "Ergebnisse",
    downloadAll: "Alle RTF-Dateien als ZIP-Datei herunterladen",
    download: (name) => `${name} herunterladen`,
    preview: "Vorschau",
    previewOf: (name) => `Vorschau von ${name}`,
    previewNote: "Nur Text mit Absätzen, fett und kursiv; die RTF-Datei enthält alles.",
    converting: (done, total) => `Umwandlung: ${done} von ${total} Dateien`,
    converted: "umgewandelt",
    warnings: (names) => `umgewandelt, mit Warnungen: kann nicht geöffnet werden: ${names.join(", ")}`,
    notDocument: "übersprungen: kein Lumora-Dokument",
    failed: (why) => why ? `fehlgeschlagen: ${why}` : "fehlgeschlagen",
    conflict: (other) => `fehlgeschlagen: seine RTF-Datei wäre die von ${other}`,
    summary: (c) => `${c.converted} umgewandelt, davon ${c.warnings} mit Warnungen, ${c.notDocument} keine Lumora-Dokumente, ${c.failed} fehlgeschlagen.`,
    workerFailed: (why) => `Der Umwandler konnte nicht starten: ${why}`,
    nothingChosen: "Es wurden keine Dateien gewählt.",
    zipFailed: "Die RTF-Dateien sind zu viele oder zu groß für eine ZIP-Datei (65.535 Dateien, 4 GB): Laden Sie sie einzeln herunter oder wandeln Sie die Ordner des Archivs einzeln um.",
  },
};

// German for a browser whose first language is German, English otherwise.
export function languageOf(languages) {
  const first = (languages && languages[0]) || "en";
  return first.toLowerCase().startsWith("de") ? "de" : "en";
}
