// The page's worker: loads the module once and converts the files it is
// given, so that the page stays responsive over thousands of documents.
import createLumora from "./lumora.mjs";
import { placeFiles, convertPlaced } from "./convert.mjs";

const ready = createLumora();

self.onmessage = async (event) => {
  const { files, hostDialect } = event.data;
  try {
    const lumora = await ready;
    // A file that cannot be read (removed since it was chosen) fails alone.
    const placed = await Promise.all(files.map(async (chosen) => {
      const file = { path: chosen.path, bytes: null, lastModified: chosen.file.lastModified };
      try {
        file.bytes = new Uint8Array(await chosen.file.arrayBuffer());
      } catch (error) {
        file.readError = String(error && error.message || error);
      }
      return file;
    }));
    placeFiles(lumora.FS, placed);
    for (const file of placed) file.bytes = null;  // the in-memory file system holds its own copy
    // The results go to the page in batches a tenth of a second apart: one
    // message and one redraw per document would cost the page more than the
    // conversions.
    let batch = [];
    let sent = Date.now();
    const send = () => {
      self.postMessage({ type: "results", entries: batch }, batch.filter((entry) => entry.rtf).map((entry) => entry.rtf.buffer));
      batch = [];
      sent = Date.now();
    };
    convertPlaced(lumora, placed, { hostDialect }, (entry) => {
      batch.push(entry);
      if (Date.now() - sent >= 100) send();
    });
    send();
    placeFiles(lumora.FS, []);
    self.postMessage({ type: "done" });
  } catch (error) {
    self.postMessage({ type: "error", message: String(error && error.message || error) });
  }
};
