// Inputs: text, password, memo, number, select, lookup, date. The user's value waits in the
// app's pending map and travels with the next event.
import { Ctl, h, setText } from '../core.js';

function pad(n) { return String(n).padStart(2, '0'); }

// "dd.MM.yyyy" style patterns for the date shown.
function fmtDate(iso, pattern) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso || '');
  if (!m) return '';
  return (pattern || 'dd/MM/yyyy')
    .replace(/yyyy/i, m[1]).replace(/MM/, m[2]).replace(/dd/i, m[3]).replace(/yy/i, m[1].slice(2));
}

// A typed decimal number rounded to `d` places, halves away from zero, on its digits; the
// separator stays as typed. Other text comes back unchanged.
export function roundTyped(text, d) {
  const m = /^([+-]?)(\d*)([.,])(\d+)$/.exec(text);
  if (!m || !(d >= 0) || m[4].length <= d) return text;
  const a = ((m[2] || '0') + m[4].slice(0, d)).split('');
  if (m[4][d] >= '5') {
    let k = a.length;
    while (k > 0 && a[k - 1] === '9') a[--k] = '0';
    if (k === 0) a.unshift('1');
    else a[k - 1] = String(+a[k - 1] + 1);
  }
  const ip = a.slice(0, a.length - d).join('').replace(/^0+(?=\d)/, '');
  const fp = a.slice(a.length - d).join('');
  const zero = !/[1-9]/.test(ip + fp);
  return (m[1] === '-' && !zero ? '-' : '') + ip + (d > 0 ? m[3] + fp : '');
}

// Keeps an input's text within `max` characters (code points, not UTF-16 units).
export function limitLength(inp, getMax) {
  const cut = () => {
    const max = getMax();
    if (!max) return false;
    const chars = [...inp.value];
    if (chars.length <= max) return false;
    const at = inp.selectionStart;
    inp.value = chars.slice(0, max).join('');
    const pos = Math.min(at ?? inp.value.length, inp.value.length);
    inp.setSelectionRange(pos, pos);
    return true;
  };
  inp.addEventListener('input', (ev) => { if (!ev.isComposing) cut(); });
  // A composed word is checked once it is done; the field then takes the cut text.
  inp.addEventListener('compositionend', () => { if (cut()) inp.dispatchEvent(new Event('input')); });
}

// A barcode scanner types a code's characters a few milliseconds apart, then Enter; no one
// types that fast by hand. A busy device holds a key back at times, and stalls once in a while.
// The most milliseconds a key of a code takes on average (not counting the stall), the longest
// pause that is not the stall, the longest stall (one per code), the fewest characters.
const SCAN_GAP = 40;
const SCAN_PAUSE = 250;
export const SCAN_STALL = 1000;
const SCAN_CHARS = 6;

// The character keys typed into one place, each with its time and what the caller keeps of the
// moment before it (an input's text and selection); at Enter, those that were a scanned code.
export class ScanKeys {
  constructor() { this.keys = []; }
  key(t, before) {
    this.keys.push({ t, ...before });
    if (this.keys.length > 256) this.keys.shift();
  }
  reset() { this.keys = []; }
  // The code that the Enter typed at `now` ends: its keys, and the first key a scanner typed
  // before it (`first`, where the text is to be given back); null when they are no code.
  // Back from the Enter, keys without a pause over SCAN_PAUSE are the code's; past one stall,
  // so are those before it when a scanner typed them too: two or more at its pace, or one
  // that nothing was typed just before (the stall came after a code's first character). Two or
  // more at a scanner's pace just before the code, after a longer stall, are no count either:
  // they are not sent, but the text goes back to before them.
  take(now) {
    const k = this.keys;
    this.keys = [];
    const n = k.length;
    const at = (i) => (i < n ? k[i].t : now);
    // The stretch of keys before index `i` without a pause over SCAN_PAUSE: its first index,
    // and whether a scanner typed it (two or more keys at its pace).
    const stretch = (i) => {
      let j = i - 1;
      while (j > 0 && k[j].t - k[j - 1].t <= SCAN_PAUSE) j--;
      return [j, i - j > 1 && k[i - 1].t - k[j].t <= SCAN_GAP * (i - 1 - j)];
    };
    let i = n;
    while (i > 0 && at(i) - k[i - 1].t <= SCAN_PAUSE) i--;
    let start = i, stall = 0;
    if (i > 0 && at(i) - k[i - 1].t <= SCAN_STALL) {
      const [j, paced] = stretch(i);
      const fresh = j === 0 || k[j].t - k[j - 1].t > SCAN_STALL;
      if (paced || (i - j === 1 && fresh)) {
        stall = at(i) - k[i - 1].t;
        start = j;
      }
    }
    if (n - start < SCAN_CHARS || now - k[start].t - stall > SCAN_GAP * (n - start)) return null;
    let first = start;
    if (start > 0) {
      const [j, paced] = stretch(start);
      if (paced) first = j;
    }
    return { keys: k.slice(start), first: k[first] };
  }
}

// A key that types a character (not a shortcut).
export function typesChar(ev) {
  return ev.key.length === 1 && !ev.ctrlKey && !ev.altKey && !ev.metaKey;
}

export class Field extends Ctl {
  render(d) {
    const e = h('div', 'field');
    this.lab = h('label', 'field-label hidden', e);
    const fk = (this.fk = d.p.fk);
    let inp;
    if (fk === 'memo') inp = h('textarea', 'field-input');
    // A wrapped text is a one-line box that grows by lines.
    else if (fk === 'text' && d.p.wrap) inp = h('textarea', 'field-input field-wrap');
    else if (fk === 'select' || fk === 'lookup') inp = h('select', 'field-input');
    else {
      inp = h('input', 'field-input');
      inp.type = fk === 'password' ? 'password' : 'text';
      if (fk === 'number') inp.inputMode = 'decimal';
      if (fk === 'date') {
        inp.readOnly = true;
        this.picker = h('input', 'date-picker');
        this.picker.type = 'date';
      }
    }
    this.inp = inp;
    // The label names its input for screen readers, and a tap on it focuses the input.
    inp.id = 'in-' + this.id;
    this.lab.htmlFor = inp.id;
    const wrap = h('div', 'field-box', e);
    wrap.appendChild(inp);
    if (this.picker) {
      wrap.appendChild(this.picker);
      this.picker.addEventListener('change', () => {
        this.value = this.picker.value;
        inp.value = fmtDate(this.value, this.p.format);
        this.changed();
      });
    }
    this.clr = h('button', 'field-clear hidden', wrap);
    this.clr.type = 'button';
    this.clr.textContent = '×';
    this.clr.onclick = () => {
      this.value = fk === 'select' ? -1 : fk === 'lookup' ? null : '';
      this.show();
      this.changed();
    };
    const typed = () => {
      this.value = this.read();
      this.changed(true);
    };
    // Registered first, so the value taken is already within the limit.
    if (inp.tagName !== 'SELECT') limitLength(inp, () => this.p.maxlen);
    inp.addEventListener(fk === 'select' || fk === 'lookup' ? 'change' : 'input', typed);
    inp.addEventListener('keydown', (ev) => this.scanKey(ev));
    inp.addEventListener('keyup', (ev) => {
      if (ev.keyCode === 13 && this.scanned) {
        this.scanned = false;
        return;  // its Enter went with the code
      }
      if (!this.wants('keyup')) return;
      // The value typed so far goes with the key.
      this.value = this.read();
      if (this.dirty) this.app.pending.set(this.id, this.value);
      this.send('keyup', { key: ev.keyCode, shift: (ev.shiftKey ? 1 : 0) | (ev.altKey ? 2 : 0) | (ev.ctrlKey ? 4 : 0) });
    });
    inp.addEventListener('focus', () => this.wants('focus') && this.send('focus'));
    inp.addEventListener('blur', () => {
      this.settle();
      if (this.changeTimer) this.fireChange();
      if (this.wants('blur')) this.send('blur');
    });
    return e;
  }
  // Watches for a scanner's code typed into a number field (the count of the editor a scan
  // opened has the focus when the next code comes): the field gets back what it had before the
  // code's first character, and the code goes with its Enter to the page's scan text, as if
  // typed there.
  scanKey(ev) {
    if (this.fk !== 'number' || this.inp.tagName !== 'INPUT') return;
    const now = performance.now();
    const i = this.inp;
    this.scan ||= new ScanKeys();
    if (typesChar(ev)) {
      // The text and selection before the key, whether it was the user's, the events sent.
      const before = { before: i.value, from: i.selectionStart, to: i.selectionEnd, dirty: !!this.dirty, seq: this.app.seq };
      return this.scan.key(now, before);
    }
    if (ev.key === 'Shift') return;
    if (ev.key !== 'Enter') return this.scan.reset();
    const got = this.scan.take(now);
    if (!got) return;
    // What the scanner typed, where the text was then selected; the code ends it.
    const run = got.first;
    const v = i.value, kept = run.before.length - (run.to - run.from);
    const typed = v.substr(run.from, v.length - kept);
    if (v.slice(0, run.from) + v.slice(run.from + typed.length) !== run.before.slice(0, run.from) + run.before.slice(run.to)) return;
    const code = typed.slice(-got.keys.length);
    const to = this.app.scanInput();
    if (!to || to === this) return;
    ev.preventDefault();
    this.scanned = true;
    i.value = run.before;
    i.setSelectionRange(run.from, run.to);
    this.value = this.read();
    if (!run.dirty && this.app.seq === run.seq) {
      // The server's own text, and the code's digits went nowhere: nothing to send (a text sent
      // back would be taken as typed, and rounded).
      this.dirty = false;
      this.app.pending.delete(this.id);
      clearTimeout(this.changeTimer);
      this.changeTimer = null;
    } else {
      // The digits may have gone with their keys: the text goes again.
      this.dirty = true;
      this.app.pending.set(this.id, this.value);
    }
    to.takeScan(code);
  }
  // A scanned code typed elsewhere: added to this text, and its Enter sent from here. A text
  // the page shows read-only is made editable by its focus handler first, as a tap would.
  takeScan(code) {
    if (this.inp.readOnly && this.wants('focus')) this.send('focus');
    this.inp.value += code;
    this.value = this.read();
    this.changed();
    if (this.wants('keyup')) this.send('keyup', { key: 13, shift: 0 });
  }
  read() {
    const fk = this.fk;
    if (fk === 'select') return this.inp.selectedIndex;
    if (fk === 'lookup') return this.inp.value === '' ? null : this.inp.value;
    if (fk === 'date') return this.value;
    return this.inp.value;
  }
  // The user's number goes out (and shows) with the decimals allowed; called on blur and
  // before the value travels with an event.
  settle() {
    const d = this.p.cfg && this.p.cfg.decimals;
    if (this.fk !== 'number' || !this.dirty || d == null || typeof this.value !== 'string') return;
    const r = roundTyped(this.value, d);
    if (r === this.value) return;
    this.value = r;
    this.inp.value = r;
    if (this.app.pending.has(this.id)) this.app.pending.set(this.id, r);
  }
  changed(typing) {
    this.dirty = true;
    this.app.pending.set(this.id, this.value);
    if (!this.wants('change')) return;
    clearTimeout(this.changeTimer);
    // Typing sends its change once the user pauses; picks send at once.
    if (typing && (this.fk === 'text' || this.fk === 'memo' || this.fk === 'number' || this.fk === 'password'))
      this.changeTimer = setTimeout(() => this.fireChange(), 300);
    else this.fireChange();
  }
  fireChange() {
    clearTimeout(this.changeTimer);
    this.changeTimer = null;
    this.send('change');
  }
  show() {
    const fk = this.fk, v = this.value;
    if (fk === 'select') this.inp.selectedIndex = v == null ? -1 : v;
    else if (fk === 'lookup') this.inp.value = v == null ? '' : v;
    else if (fk === 'date') {
      this.inp.value = fmtDate(v, this.p.format);
      this.picker.value = v || '';
    } else if (this.inp.value !== (v == null ? '' : String(v))) this.inp.value = v == null ? '' : String(v);
  }
  update(p, op) {
    if ('label' in p) {
      setText(this.lab, p.label);
      this.lab.classList.toggle('hidden', !p.label);
    }
    if ('labelAlign' in p) this.el.classList.toggle('label-top', p.labelAlign === 'top');
    if ('labelWidth' in p) this.lab.style.width = p.labelWidth ? p.labelWidth + '%' : '';
    if ('ro' in p) {
      this.inp.readOnly = !!p.ro || this.fk === 'date';
      if (this.picker) this.picker.disabled = !!p.ro;
      if (this.inp.tagName === 'SELECT') this.inp.disabled = !!p.ro;
    }
    if ('disabled' in p) this.inp.disabled = !!p.disabled;
    if ('password' in p && this.fk === 'text') this.inp.type = p.password ? 'password' : 'text';
    if ('placeholder' in p) this.inp.placeholder = p.placeholder || '';
    if ('clear' in p) this.clr.classList.toggle('hidden', !p.clear);
    if ('cfg' in p && p.cfg) {
      if (p.cfg.inputmode) this.inp.inputMode = p.cfg.inputmode;
      if (p.cfg.inputType && p.cfg.inputType !== 'any' && this.inp.tagName === 'INPUT') this.inp.type = p.cfg.inputType;
    }
    if ('items' in p) {
      this.inp.textContent = '';
      if (this.fk === 'lookup') h('option', '', this.inp).value = '';
      for (const it of p.items || []) {
        const o = h('option', '', this.inp);
        if (Array.isArray(it)) {
          o.value = it[0];
          setText(o, it[1]);
        } else setText(o, it);
      }
      this.show();
    }
    if ('value' in p) {
      // The server replaced the text `was` (an edit's or a memo's, never empty): what the user
      // typed on after it goes on after the new text, as the server takes it from events sent
      // before this came (a scanner's next code after a search cleared the last). Text the
      // user changed inside `was` stands: the server takes it as typed.
      const was = op?.was;
      if (was) {
        const typed = this.read();
        if (typed.startsWith(was)) {
          this.value = p.value + typed.slice(was.length);
          this.show();
          if (this.app.pending.has(this.id)) this.app.pending.set(this.id, this.value);
          else this.dirty = false;
        }
      } else if (!this.app.pending.has(this.id)) {
        // A value the user is still editing (not yet sent) wins over an older server value.
        this.value = p.value;
        this.dirty = false;
        this.show();
      }
    }
    if ('format' in p && this.fk === 'date') this.show();
  }
  focus(select) {
    this.inp.focus();
    if (select && this.inp.select) this.inp.select();
  }
}
export default Field;
