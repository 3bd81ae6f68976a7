// The words a user reads on a form in an English or Hungarian session: every caption, label,
// column title, title of a field set, tab and button (message boxes' too, and their text). A word that is a key
// of the text table without being that key's text in the session's language is a raw key; a
// Cyrillic word that is no text of the table in that language is one left untranslated.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { root } from './program.mjs';

// The table's entries as { key, 1: Ukrainian, 2: Hungarian, 3: English } (null where none).
function readTable() {
  const src = readFileSync(join(root, 'src/common/ULang.cpp'), 'utf8');
  const body = src.slice(src.indexOf('kEntries[] = {'), src.indexOf('\n};', src.indexOf('kEntries[] = {')));
  const lit = String.raw`"(?:[^"\\]|\\.)*"`;
  const value = String.raw`(nullptr|(?:${lit}\s*)+)`;
  const entry = new RegExp(String.raw`\{(${lit}),\s*${value},\s*${value},\s*${value}\}`, 'g');
  const text = (v) => (v === 'nullptr' ? null : v.match(new RegExp(lit, 'g')).map((s) => JSON.parse(s)).join(''));
  return [...body.matchAll(entry)].map((m) => ({ key: JSON.parse(m[1]), 1: text(m[2]), 2: text(m[3]), 3: text(m[4]) }));
}

const table = readTable();
// Keys match with ASCII letters folded, as the table's look-up does.
const fold = (s) => s.replace(/[a-z]/g, (c) => c.toUpperCase());
const byKey = new Map();
for (const e of table) if (!byKey.has(fold(e.key))) byKey.set(fold(e.key), e);

// A text of the table in `lang` (a numbered one too: "Оплата 1"), which may equal another key
// ("Cancel" is the English of "notsave" and a key of its own).
const isText = (w, lang) => table.some((t) => t[lang] && [w, w.replace(/ \d+$/, '')].includes(t[lang].trim()));

// `data`: the word may carry the back office's names (a caption, a hall's tab), so only a raw
// key counts there.
export function wordFault(word, lang, data = false) {
  const w = word.trim();
  if (!w || isText(w, lang)) return null;
  if (byKey.has(fold(w))) return `raw key "${w}"`;
  if (!data && /[\u0400-\u04ff]/.test(w)) return `untranslated "${w}"`;
  return null;
}

// The faults of the words `root` (a selector) shows.
export async function wordFaults(page, root, lang) {
  const words = await page.$eval(root, (f) => {
    const shown = (e) => !e.closest('.hidden, .hidden-page') && e.getBoundingClientRect().width > 0;
    const out = [];
    const chrome = '.form-caption, .field-label, .list-head .list-cell, .fs-title, .tab, .btn-text, .menu-item, .msg-text, .msg-buttons .btn, .tree-title';
    for (const e of f.querySelectorAll(chrome)) {
      // A hall's table buttons carry the back office's names, not the system's words.
      if (e.closest('[data-name^="HallScr"]') || !shown(e)) continue;
      out.push([e.textContent, e.matches('.form-caption, .tab, .msg-text')]);
    }
    return out;
  });
  // A caption made of texts ("New (Inventory)") is checked whole and by its parts.
  const parts = (w) => [...new Set([w, ...w.split(/[()[\]]/)])];
  return words.flatMap(([w, data]) => parts(w).map((p) => wordFault(p, lang, data))).filter(Boolean);
}
