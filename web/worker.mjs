// The page's worker: loads the module once and converts the files it is
// given, so that the page stays responsive over thousands of documents.
import createLumora from "./lumora.mjs";
import { placeFiles, convertPlaced } from "./convert.mjs";

const ready = createLumora();

self.onmessage = async (event) => {
  const { files, hostDialect } = event.data;
  try {
    const lumora = await ready;
    const placed = await Promise.all(files.map(async (chosen) => ({
      path: chosen.path,
      bytes: new Uint8Array(await chosen.file.arrayBuffer()),
      lastModified: chosen.file.lastModified,
    })));
    placeFiles(lumora.FS, placed);
    convertPlaced(lumora, placed, { hostDialect }, (entry, index) => {
      const transfer = entry.rtf ? [entry.rtf.buffer] : [];
      self.postMessage({ type: "result", index, entry }, transfer);
    });
    placeFiles(lumora.FS, []);
    self.postMessage({ type: "done" });
  } catch (error) {
    self.postMessage({ type: "error", message: String(error && error.message || error) });
  }
};
