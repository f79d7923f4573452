// The module's part of bench-web: the archive's files placed in the
// in-memory file system and converted under Node, best of three rounds.
//
//   node module_bench.mjs SITE ARCHIVE
import fs from "node:fs";
import path from "node:path";

const [site, archive] = process.argv.slice(2);
const { default: createLumora } = await import(path.resolve(site, "lumora.mjs"));
const { placeFiles, convertPlaced } = await import(path.resolve(site, "convert.mjs"));
const lumora = await createLumora({ wasmBinary: fs.readFileSync(path.join(site, "lumora.wasm")) });

const files = [];
const walk = (folder, below) => {
  for (const name of fs.readdirSync(folder).sort()) {
    const full = path.join(folder, name);
    if (fs.statSync(full).isDirectory()) walk(full, below + name + "/");
    else files.push({ path: below + name, bytes: fs.readFileSync(full), lastModified: fs.statSync(full).mtimeMs });
  }
};
walk(archive, path.basename(archive) + "/");

let place = Infinity;
let convert = Infinity;
let converted = 0;
for (let round = 0; round < 3; round++) {
  const start = performance.now();
  placeFiles(lumora.FS, files);
  const placed = performance.now();
  converted = 0;
  convertPlaced(lumora, files, {}, (entry) => { if (entry.rtf) converted++; });
  place = Math.min(place, placed - start);
  convert = Math.min(convert, performance.now() - placed);
}
console.log(JSON.stringify({ converted, placeSeconds: place / 1000, convertSeconds: convert / 1000 }));
