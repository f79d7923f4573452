// A first glance at a converted document: its text in paragraphs, with bold
// and italic, read from the RTF. Tables, styles, headers and footers and
// everything hidden are left out.

// Groups whose text is no part of the body.
const SKIPPED = new Set(["fonttbl", "colortbl", "stylesheet", "info", "header", "footer", "headerl",
  "headerr", "headerf", "footerl", "footerr", "footerf", "pict", "object", "field", "fldinst", "formula"]);
const CP1252 = new TextDecoder("windows-1252");

// rtf (Uint8Array) -> [[{ text, bold, italic }]], one list of runs per paragraph.
export function previewOf(rtf) {
  const text = new TextDecoder("latin1").decode(rtf);
  const paragraphs = [[]];
  const stack = [];
  let state = { bold: false, italic: false, hidden: false, skip: false };
  const add = (piece) => {
    if (state.skip || state.hidden || piece === "") return;
    const runs = paragraphs[paragraphs.length - 1];
    const last = runs[runs.length - 1];
    if (last && last.bold === state.bold && last.italic === state.italic) last.text += piece;
    else runs.push({ text: piece, bold: state.bold, italic: state.italic });
  };
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "{") {
      stack.push(state);
      state = { ...state };
      i++;
    } else if (c === "}") {
      state = stack.pop() || state;
      i++;
    } else if (c === "\\") {
      const word = /^\\([a-z]+)(-?\d+)? ?/.exec(text.slice(i, i + 40));
      if (word) {
        const [all, name, value] = word;
        const on = value === undefined || value !== "0";
        if (name === "b") state.bold = on;
        else if (name === "i") state.italic = on;
        else if (name === "v" || name === "hidden") state.hidden = on;
        else if (name === "plain") Object.assign(state, { bold: false, italic: false, hidden: false });
        else if (name === "par" && !state.skip) paragraphs.push([]);
        else if (name === "line") add("\n");
        else if (name === "tab") add("\t");
        else if (SKIPPED.has(name)) state.skip = true;
        i += all.length;
      } else if (text[i + 1] === "'") {
        add(CP1252.decode(new Uint8Array([parseInt(text.slice(i + 2, i + 4), 16)])));
        i += 4;
      } else if (text[i + 1] === "*") {
        state.skip = true;
        i += 2;
      } else {
        add(text[i + 1] === "~" ? "\u00a0" : text[i + 1] || "");
        i += 2;
      }
    } else if (c === "\r" || c === "\n") {
      i++;
    } else {
      const end = text.slice(i).search(/[\\{}\r\n]/);
      const piece = end < 0 ? text.slice(i) : text.slice(i, i + end);
      add(piece);
      i += piece.length;
    }
  }
  return paragraphs.filter((runs, index) => runs.length > 0 || index < paragraphs.length - 1);
}
