// The page: takes the chosen or dropped files, has the worker convert them
// and lists each file with its result, its RTF to download and a preview.
import { texts, languageOf } from "./texts.mjs";
import { makeZip } from "./zip.mjs";
import { previewOf } from "./preview.mjs";
import { rootFolderOf } from "./convert.mjs";

const language = languageOf(navigator.languages || [navigator.language]);
const say = texts[language];
const $ = (id) => document.getElementById(id);

let worker = null;
let converted = [];   // the entries of this run's converted documents, in the list's order
let zipName = "rtf.zip";
let links = [];       // the blob URLs of this run, released by the next

function showTexts() {
  document.documentElement.lang = language;
  for (const element of document.querySelectorAll("[data-text]")) element.textContent = say[element.dataset.text];
}

// The text of one file's result.
function resultText(entry) {
  if (entry.result === "converted")
    return entry.unopened.length > 0 ? say.warnings(entry.unopened) : say.converted;
  if (entry.result === "notDocument") return say.notDocument;
  if (entry.detail.startsWith("conflict:")) return say.conflict(entry.detail.slice("conflict:".length));
  return say.failed(entry.detail);
}

function kindOf(entry) {
  if (entry.result === "converted") return entry.unopened.length > 0 ? "warning" : "converted";
  return entry.result === "failed" ? "failed" : "other";
}

function baseName(path) {
  return path.slice(path.lastIndexOf("/") + 1);
}

function showPreview(entry) {
  const box = $("preview");
  box.replaceChildren();
  for (const runs of previewOf(entry.rtf)) {
    const paragraph = document.createElement("p");
    for (const run of runs) {
      let node = document.createTextNode(run.text);
      if (run.italic) { const em = document.createElement("em"); em.append(node); node = em; }
      if (run.bold) { const strong = document.createElement("strong"); strong.append(node); node = strong; }
      paragraph.append(node);
    }
    box.append(paragraph);
  }
  box.setAttribute("aria-label", say.previewOf(baseName(entry.rtfPath)));
  $("preview-section").hidden = false;
  box.focus();
}

// The list item of one file, with its RTF's download and preview.
function resultItem(entry) {
  const item = document.createElement("li");
  item.className = kindOf(entry);
  item.dataset.path = entry.path;
  item.dataset.result = entry.result;
  const name = document.createElement("span");
  name.className = "name";
  name.textContent = entry.path;
  const result = document.createElement("span");
  result.className = "result";
  result.textContent = resultText(entry);
  item.append(name, result);
  if (entry.rtf) {
    const link = document.createElement("a");
    link.href = "#";
    // The blob's URL is made when the link is used: making one for each of
    // thousands of documents up front costs seconds.
    link.addEventListener("click", () => {
      if (link.href.startsWith("blob:")) return;
      link.href = URL.createObjectURL(new Blob([entry.rtf], { type: "application/rtf" }));
      links.push(link.href);
    });
    link.download = baseName(entry.rtfPath);
    link.textContent = say.download(baseName(entry.rtfPath));
    link.setAttribute("aria-label", say.download(entry.rtfPath));
    const preview = document.createElement("button");
    preview.type = "button";
    preview.className = "secondary";
    preview.textContent = say.previewOf(baseName(entry.rtfPath));
    preview.addEventListener("click", () => showPreview(entry));
    item.append(link, preview);
    converted.push(entry);
  }
  return item;
}

function downloadZip() {
  let zip;
  try {
    zip = makeZip(converted.map((entry) => ({ name: entry.rtfPath, bytes: entry.rtf })));
  } catch (error) {
    $("status").textContent = say.zipFailed;
    return;
  }
  const url = URL.createObjectURL(new Blob([zip], { type: "application/zip" }));
  links.push(url);
  const link = document.createElement("a");
  link.href = url;
  link.download = zipName;
  document.body.append(link);
  link.click();
  link.remove();
}

function startWorker() {
  worker = new Worker(new URL("./worker.mjs", import.meta.url), { type: "module" });
  worker.onerror = (event) => {
    worker.terminate();
    worker = null;
    finish(say.workerFailed(event.message || "worker"));
  };
}

function finish(status) {
  performance.measure("conversion", "conversion-start");
  $("status").textContent = status;
  $("download-all").disabled = converted.length === 0;
  $("progress-line").hidden = true;
  document.body.dataset.state = "done";
}

// files: [{ path, file }], path below the chosen folder's parent.
function convert(files) {
  if (files.length === 0) {
    $("status").textContent = say.nothingChosen;
    return;
  }
  // A new choice while a run goes on replaces it.
  if (worker !== null && document.body.dataset.state === "converting") {
    worker.terminate();
    worker = null;
  }
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  converted = [];
  const root = rootFolderOf(files.map((file) => file.path));
  zipName = root === "" ? "rtf.zip" : root + "-rtf.zip";
  $("results").replaceChildren();
  $("results-section").hidden = false;
  $("preview-section").hidden = true;
  $("download-all").disabled = true;
  $("progress").max = files.length;
  $("progress").value = 0;
  $("progress-line").hidden = false;
  $("status").textContent = "";
  document.body.dataset.state = "converting";
  performance.mark("conversion-start");  // the benchmark reads the measure of the whole run
  const counts = { converted: 0, warnings: 0, notDocument: 0, failed: 0 };
  let done = 0;
  if (worker === null) startWorker();
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === "results") {
      const items = document.createDocumentFragment();
      for (const entry of message.entries) {
        items.append(resultItem(entry));
        if (entry.result === "converted") counts.converted++;
        if (entry.result === "converted" && entry.unopened.length > 0) counts.warnings++;
        if (entry.result === "notDocument") counts.notDocument++;
        if (entry.result === "failed") counts.failed++;
      }
      $("results").append(items);
      done += message.entries.length;
      $("progress").value = done;
      $("progress-text").textContent = say.converting(done, files.length);
    } else if (message.type === "done") {
      finish(say.summary(counts));
    } else if (message.type === "error") {
      // A module that ran out of memory cannot go on: the next run gets a new worker.
      worker.terminate();
      worker = null;
      finish(say.workerFailed(message.message));
    }
  };
  worker.postMessage({ files, hostDialect: $("host-dialect").checked });
}

function chosenFiles(input) {
  return Array.from(input.files, (file) => ({ path: file.webkitRelativePath || file.name, file }));
}

// The files of a dropped entry, folders walked, with their paths.
async function filesOf(entry) {
  if (entry.isFile)
    return [{ path: entry.fullPath.replace(/^\//, ""), file: await new Promise((ok, fail) => entry.file(ok, fail)) }];
  const reader = entry.createReader();
  const found = [];
  for (;;) {
    const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) break;
    for (const child of batch) found.push(...(await filesOf(child)));
  }
  return found;
}

async function dropped(event) {
  event.preventDefault();
  $("choose").classList.remove("over");
  const entries = Array.from(event.dataTransfer.items, (item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
    .filter(Boolean);
  if (entries.length === 0) {
    convert(Array.from(event.dataTransfer.files, (file) => ({ path: file.name, file })));
    return;
  }
  const files = [];
  for (const entry of entries) files.push(...(await filesOf(entry)));
  convert(files);
}

showTexts();
for (const id of ["files", "folder"]) {
  $(id).addEventListener("change", (event) => {
    convert(chosenFiles(event.target));
    event.target.value = "";
  });
}
$("download-all").addEventListener("click", downloadZip);
const zone = $("choose");
zone.addEventListener("dragover", (event) => { event.preventDefault(); zone.classList.add("over"); });
zone.addEventListener("dragleave", () => zone.classList.remove("over"));
zone.addEventListener("drop", dropped);
document.body.dataset.state = "ready";
