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
// types that fast by hand. The most milliseconds a key of a code takes on average (a busy
// device may stall once within a code), the longest pause within one, the fewest characters.
const SCAN_GAP = 40;
const SCAN_PAUSE = 250;
const SCAN_CHARS = 6;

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
  // opened has the focus when the next code comes): the field gets back what it had, and the
  // code goes with its Enter to the page's scan text, as if typed there.
  scanKey(ev) {
    if (this.fk !== 'number' || this.inp.tagName !== 'INPUT') return;
    const now = performance.now();
    const run = this.run;
    if (ev.key.length === 1 && !ev.ctrlKey && !ev.altKey && !ev.metaKey) {
      if (!run || now - run.last > SCAN_PAUSE) {
        const i = this.inp;
        this.run = { before: i.value, from: i.selectionStart, to: i.selectionEnd, keys: 0, first: now };
      }
      this.run.keys++;
      this.run.last = now;
      return;
    }
    if (ev.key === 'Shift') return;
    this.run = null;
    if (ev.key !== 'Enter' || !run || run.keys < SCAN_CHARS) return;
    if (now - run.last > SCAN_PAUSE || now - run.first > SCAN_GAP * run.keys) return;
    // What the run typed, where the text was then selected.
    const v = this.inp.value, kept = run.before.length - (run.to - run.from);
    const code = v.substr(run.from, v.length - kept);
    if (v.slice(0, run.from) + v.slice(run.from + code.length) !== run.before.slice(0, run.from) + run.before.slice(run.to)) return;
    const to = this.app.scanInput();
    if (!to || to === this) return;
    ev.preventDefault();
    this.scanned = true;
    this.inp.value = run.before;
    this.inp.setSelectionRange(run.from, run.to);
    this.value = this.read();
    this.dirty = true;
    this.app.pending.set(this.id, this.value);
    to.takeScan(code);
  }
  // A scanned code typed elsewhere: added to this text, and its Enter sent from here.
  takeScan(code) {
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
