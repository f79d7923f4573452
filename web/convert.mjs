// The conversion of a set of chosen files inside the module's in-memory file
// system, shared by the page's worker and the Node test.

const ARCHIVE = "/archive";
const RTF = "/rtf";
const PRIVATE = "/private";

// The archive's own folder: the folder chosen or dropped when every file lies
// in the same one, as the command line's root is the folder it is given;
// otherwise the folder that holds the loose files.
export function rootFolderOf(paths) {
  const first = paths.length > 0 ? paths[0].split("/")[0] : "";
  const inOne = paths.every((path) => path.includes("/") && path.split("/")[0] === first);
  return inOne ? first : "";
}

// The RTF's name for a document: its extension replaced by .rtf.
export function rtfNameFor(path) {
  const slash = path.lastIndexOf("/");
  const dot = path.lastIndexOf(".");
  return (dot > slash + 1 ? path.slice(0, dot) : path) + ".rtf";
}

function makeFolders(FS, path) {
  let folder = "";
  for (const part of path.split("/").slice(1, -1)) {
    folder += "/" + part;
    if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
  }
}

function clear(FS, folder) {
  if (!FS.analyzePath(folder).exists) return;
  for (const name of FS.readdir(folder)) {
    if (name === "." || name === "..") continue;
    const path = folder + "/" + name;
    if (FS.isDir(FS.stat(path).mode)) {
      clear(FS, path);
      FS.rmdir(path);
    } else {
      FS.unlink(path);
    }
  }
}

// Puts every file into the archive folder with its modification time (the
// standard RTF's date variables show it), after the last run's files; a file
// with a readError could not be read and is left out.
export function placeFiles(FS, files) {
  for (const folder of [ARCHIVE, RTF, PRIVATE]) clear(FS, folder);
  for (const folder of [ARCHIVE, RTF, PRIVATE]) if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
  for (const file of files.filter((file) => file.readError === undefined)) {
    const path = ARCHIVE + "/" + file.path;
    makeFolders(FS, path);
    FS.writeFile(path, file.bytes);
    FS.utime(path, file.lastModified, file.lastModified);
  }
}

// Folder by folder, each folder's names in sorted order, as the command line
// walks an archive: of two documents with one RTF name the same one wins.
function byFolders(a, b) {
  const left = a.path.split("/");
  const right = b.path.split("/");
  for (let i = 0; i < Math.min(left.length, right.length); i++)
    if (left[i] !== right[i]) return left[i] < right[i] ? -1 : 1;
  return left.length - right.length;
}

// Converts every placed file that is a document. `report` gets, in the
// command line's order, { path, result, detail, unopened, rtfPath, rtf }: result is
// "converted", "notDocument" or "failed"; detail the reason for a failure
// ("conflict:" and the document whose RTF has that name); unopened the side
// files that could not be opened; rtfPath the RTF's name below the archive's
// folder; rtf its bytes.
export function convertPlaced(lumora, files, options, report) {
  const FS = lumora.FS;
  const root = rootFolderOf(files.map((file) => file.path));
  const rootPath = root === "" ? ARCHIVE : ARCHIVE + "/" + root;
  const writtenFor = new Map();  // RTF name -> the document it was written for
  for (const file of [...files].sort(byFolders)) {
    const rtfPath = rtfNameFor(root === "" ? file.path : file.path.slice(root.length + 1));
    const destination = RTF + "/" + rtfPath;
    let outcome;
    if (file.readError !== undefined) {
      outcome = { result: "failed", detail: file.readError, unopened: "" };
    } else if (writtenFor.has(rtfPath)) {
      // a.txt and a.TXT in one folder: the second is not converted over the first's RTF.
      outcome = { result: "failed", detail: "conflict:" + writtenFor.get(rtfPath), unopened: "" };
    } else {
      makeFolders(FS, destination);
      outcome = lumora.convert({ source: ARCHIVE + "/" + file.path, destination, root: rootPath,
                                 privateFolder: PRIVATE, hostDialect: Boolean(options.hostDialect) });
    }
    const entry = { path: file.path, result: outcome.result, detail: outcome.detail,
                    unopened: outcome.unopened === "" ? [] : outcome.unopened.split("\n"), rtfPath, rtf: null };
    if (entry.result === "converted") {
      writtenFor.set(rtfPath, file.path);
      entry.rtf = FS.readFile(destination);
      FS.unlink(destination);
    }
    report(entry);
  }
}
