// The page's conversions under Node, without a browser: the module and the
// worker's own code convert the uploads of cases.py, and every RTF must be
// the bytes lumora2rtf wrote, with the same warnings.
//
//   node module_test.mjs SITE CASES
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

const [site, cases] = process.argv.slice(2);
const { default: createLumora } = await import(path.resolve(site, "lumora.mjs"));
const { placeFiles, convertPlaced } = await import(path.resolve(site, "convert.mjs"));
const lumora = await createLumora({ wasmBinary: fs.readFileSync(path.join(site, "lumora.wasm")) });

// Every file below `folder` as the page gets it: below the chosen folder's
// name for a folder, by its name alone for loose files.
function chosen(folder, prefix) {
  const files = [];
  const walk = (below) => {
    for (const name of fs.readdirSync(path.join(folder, below)).sort()) {
      const relative = below === "" ? name : below + "/" + name;
      const full = path.join(folder, relative);
      if (fs.statSync(full).isDirectory()) walk(relative);
      else files.push({ path: prefix + relative, bytes: fs.readFileSync(full), lastModified: fs.statSync(full).mtimeMs });
    }
  };
  walk("");
  return files;
}

function convertAll(files, options = {}) {
  placeFiles(lumora.FS, files);
  const entries = [];
  convertPlaced(lumora, files, options, (entry) => entries.push(entry));
  return entries;
}

function sameRtf(entries, folder) {
  for (const entry of entries.filter((entry) => entry.rtf)) {
    const want = fs.readFileSync(path.join(folder, entry.rtfPath));
    assert.ok(Buffer.from(entry.rtf).equals(want), `${entry.rtfPath} differs`);
  }
}

let failures = 0;
function check(name, body) {
  try {
    body();
    console.log(`ok: ${name}`);
  } catch (error) {
    failures++;
    console.log(`FAILED: ${name}\n${error.message}`);
  }
}

for (const [name, prefix] of [["letter", ""], ["akten", "akten/"]]) {
  const expected = JSON.parse(fs.readFileSync(path.join(cases, "expected", name + ".json"), "utf8"));
  const entries = convertAll(chosen(path.join(cases, "upload", name), prefix));
  check(`${name}: the results and warnings of lumora2rtf`, () => {
    const got = Object.fromEntries(entries.map((entry) => [entry.path.slice(prefix.length),
      { result: entry.result, unopened: entry.unopened }]));
    assert.deepEqual(got, expected);
  });
  check(`${name}: every RTF is the bytes lumora2rtf wrote`, () => sameRtf(entries, path.join(cases, "expected", name)));
  const host = path.join(cases, "expected-host", name);
  if (fs.existsSync(host)) {
    const hostEntries = convertAll(chosen(path.join(cases, "upload", name), prefix), { hostDialect: true });
    check(`${name}: the host's RTF is the bytes lumora2rtf --host-rtf wrote`, () => sameRtf(hostEntries, host));
  }
}

check("a second run converts only its own files", () => {
  convertAll(chosen(path.join(cases, "upload", "akten"), "akten/"));
  const again = convertAll(chosen(path.join(cases, "upload", "letter"), ""));
  assert.deepEqual(again.map((entry) => entry.path), ["LUWFONTS.INI", "letter.txt", "programm.txt"]);
  assert.deepEqual(lumora.FS.readdir("/rtf").filter((name) => !name.startsWith(".")), []);
});

check("two documents with one RTF name: the second is not converted over the first", () => {
  const letter = fs.readFileSync(path.join(cases, "upload", "letter", "letter.txt"));
  // Given in another order than the command line's, which takes a.TXT first.
  const entries = convertAll([{ path: "x/a.txt", bytes: letter, lastModified: 0 },
                              { path: "x/A.txt", bytes: letter, lastModified: 0 },
                              { path: "x/a.TXT", bytes: letter, lastModified: 0 }]);
  assert.deepEqual(entries.map((entry) => [entry.path, entry.result, entry.detail]),
                   [["x/A.txt", "converted", ""], ["x/a.TXT", "converted", ""], ["x/a.txt", "failed", "conflict:x/a.TXT"]]);
});

check("a file the browser could not read fails alone, with the reason", () => {
  const letter = fs.readFileSync(path.join(cases, "upload", "letter", "letter.txt"));
  const entries = convertAll([{ path: "x/a.txt", bytes: null, lastModified: 0, readError: "NotFoundError" },
                              { path: "x/b.txt", bytes: letter, lastModified: 0 }]);
  assert.deepEqual(entries.map((entry) => [entry.path, entry.result, entry.detail]),
                   [["x/a.txt", "failed", "NotFoundError"], ["x/b.txt", "converted", ""]]);
});

process.exit(failures === 0 ? 0 : 1);
