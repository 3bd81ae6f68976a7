// List grids: rows of a data view, optional titles, groups that collapse, row taps. The server
// sends a new row set whole ("rows" with reset) and every later change as row patches ("lp":
// splices of the held rows), so the scroll position and the collapsed groups stay. A grouped
// list holds every row. Any other holds a window of rows between two spacers as tall as the
// rows it lacks, and asks for another window ("win") as the user scrolls.
import { Ctl, h, setText } from '../core.js';

const MAX_WINDOW = 200;  // the server never sends more rows at once

export class List extends Ctl {
  render() {
    const e = h('div', 'list');
    this.head = h('div', 'list-head hidden', e);
    this.body = h('div', 'list-body', e);
    // Focusable from code only: a screen focuses the list so the phone's keyboard closes.
    this.body.tabIndex = -1;
    this.padTop = h('div', 'list-pad', this.body);
    this.rowsEl = h('div', 'list-rows', this.body);
    this.padEnd = h('div', 'list-pad', this.body);
    this.rows = [];  // held rows: arrays of texts (+ the group text when grouped)
    this.els = [];  // their elements, in the same order
    this.n = 0;  // rows of the whole set
    this.s = 0;  // index of the first held row
    this.v = 0;
    this.cur = -1;
    this.rh = 0;  // height of a row, measured
    this.collapsed = new Set();  // texts of collapsed groups
    this.body.addEventListener('click', (ev) => {
      const g = ev.target.closest('.list-group');
      if (g) return this.toggleGroup(g.parentNode.dataset.g);
      const row = ev.target.closest('.list-row');
      if (!row) return;
      const i = +row.dataset.i;
      const disclose = !!ev.target.closest('.list-disc');
      this.setCur(i);
      this.send(disclose ? 'disclose' : 'tap', { row: i, v: this.v });
    });
    this.body.addEventListener('scroll', () => this.soon(), { passive: true });
    // Shown, turned or resized: the rows now have a height, and more may be visible.
    new ResizeObserver(() => {
      if (!this.body.clientHeight) return;
      if (this.startPending) this.startAt();
      else this.keepScroll(() => this.measure());
      this.soon();
    }).observe(this.body);
    return e;
  }
  update(p) {
    if ('rows' in p) this.data({ op: 'rows', reset: true, rows: p.rows, v: p.rv, rc: p.rc, s: p.s, cur: p.cur });
    if ('titles' in p) this.head.classList.toggle('hidden', !p.titles);
    if ('striped' in p) this.el.classList.toggle('striped', !!p.striped);
    if ('ih' in p) this.el.style.setProperty('--ih', p.ih ? p.ih + 'px' : '');
    if ('cols' in p) this.drawHead();
    if (('cols' in p || 'group' in p || 'disclose' in p || 'ih' in p) && !('rows' in p))
      this.keepScroll(() => {
        this.draw();
        this.measure();
      });
  }
  // The server's row operations: a row set or window, a patch, or the current row.
  data(op) {
    if (op.op === 'cur') return this.setCur(op.cur);
    this.v = op.v;
    this.n = op.rc == null ? (op.rows || []).length : op.rc;
    this.cur = op.cur == null ? -1 : op.cur;
    this.asked = null;
    if (op.op === 'lp') this.patch(op.ch);
    else if (op.reset) {
      this.rows = op.rows || [];
      this.s = op.s || 0;
      this.collapsed.clear();
      this.draw();
      this.startAt();
    } else
      this.keepScroll(() => {
        this.rows = op.rows || [];
        this.s = op.s || 0;
        this.draw();
      });
    this.soon();
  }
  // Splices in order; a changed row that keeps its group is replaced in place, anything else
  // redraws without moving what the user looks at.
  patch(ch) {
    const view = this.viewTop();
    let inPlace = true;
    const key = this.grouped() ? this.p.cols.length : -1;
    for (const [at, del, add] of ch) {
      const k = at - this.s;
      if (del !== add.length || (key >= 0 && add.some((r, j) => r[key] !== this.rows[k + j][key]))) inPlace = false;
      this.rows.splice(k, del, ...add);
      if (!inPlace) continue;
      add.forEach((r, j) => {
        const el = this.rowEl(r, at + j);
        this.els[k + j].replaceWith(el);
        this.els[k + j] = el;
      });
    }
    if (inPlace) {
      this.pads();
      this.markCur();
    } else {
      this.draw();
      this.restore(view);
    }
  }
  grouped() { return !!this.p.group; }
  // A new row set shows its current row at the top, or its top; once the list is on screen.
  startAt() {
    this.startPending = !this.body.clientHeight;
    if (this.startPending) return;
    this.measure();
    const el = this.els[this.cur - this.s];
    this.body.scrollTop = this.cur > 0 && el && el.offsetParent ? el.offsetTop : 0;
  }
  // Redraws without moving what the user looks at: the row at the top of the view (followed
  // by its texts when patches moved it) stays at the same place.
  keepScroll(redraw) {
    const view = this.viewTop();
    redraw();
    this.restore(view);
  }
  restore(a) {
    let i = a.i;
    if (a.row) {
      const k = this.rows.indexOf(a.row);
      if (k >= 0) i = this.s + k;
    }
    const y = this.posOf(i);
    if (y != null) this.body.scrollTop = y + a.off;
  }
  // The row at the top of the view, held or only estimated in a spacer, and how far into it.
  viewTop() {
    const y = this.body.scrollTop, above = this.padTop.offsetHeight, rh = this.rh || 44;
    if (y >= above)
      for (let k = 0; k < this.els.length; k++) {
        const el = this.els[k];
        if (!el.offsetParent) continue;  // in a collapsed group, or the list is not shown
        if (el.offsetTop + el.offsetHeight > y) return { i: this.s + k, off: y - el.offsetTop, row: this.rows[k] };
      }
    if (y < above) {
      const i = Math.floor(y / rh);
      return { i, off: y - i * rh };
    }
    const below = y - above - this.rowsEl.offsetHeight, j = Math.max(0, Math.floor(below / rh));
    return { i: this.s + this.rows.length + j, off: below - j * rh };
  }
  // Where row i starts in the list's content; null when it is not shown.
  posOf(i) {
    const rh = this.rh || 44, k = i - this.s;
    if (k < 0) return i * rh;
    if (k < this.els.length) return this.els[k].offsetParent ? this.els[k].offsetTop : null;
    return this.padTop.offsetHeight + this.rowsEl.offsetHeight + (k - this.els.length) * rh;
  }
  // The height of a row not held, taken from the rows drawn once per row set and size of the
  // list: a steady figure keeps the spacers, and so the scroll position, from jumping.
  measure() {
    if (!this.grouped() && this.els.length && this.rowsEl.offsetHeight)
      this.rh = this.rowsEl.offsetHeight / this.els.length;
    this.pads();
  }
  pads() {
    const rh = this.grouped() ? 0 : this.rh || 44;
    this.padTop.style.height = this.s * rh + 'px';
    this.padEnd.style.height = Math.max(0, this.n - this.s - this.rows.length) * rh + 'px';
  }
  soon() {
    if (this.tick || this.grouped()) return;
    this.tick = requestAnimationFrame(() => {
      this.tick = 0;
      this.ensureWindow();
    });
  }
  // Asks for the rows in view and about a screen either way when the held ones fall short.
  ensureWindow() {
    const vh = this.body.clientHeight;
    if (!vh || !this.n || !this.rh) return;
    const first = Math.min(this.n - 1, this.viewTop().i);
    const screen = Math.max(1, Math.ceil(vh / this.rh));
    const margin = Math.ceil(screen / 2);
    const from = Math.max(0, first - margin), to = Math.min(this.n, first + screen + margin);
    if (from >= this.s && to <= this.s + this.rows.length) return;
    const c = Math.min(MAX_WINDOW, 3 * screen + 1);
    const s = Math.max(0, Math.min(first - screen, this.n - c));
    if (this.asked && this.asked.s === s && this.asked.c === c) return;
    this.asked = { s, c };
    this.app.send(this.id, 'win', { s, c }, true);
  }
  setCur(i) {
    this.cur = i;
    this.markCur();
  }
  markCur() {
    for (const r of this.rowsEl.querySelectorAll('.list-row.cur')) r.classList.remove('cur');
    const el = this.els[this.cur - this.s];
    if (el) el.classList.add('cur');
  }
  cell(c, text, parent) {
    const d = h('div', 'list-cell', parent);
    if (c.w) d.style.flex = `0 0 ${c.w}px`;
    if (c.al) d.style.textAlign = c.al;
    const t = h('span', 'list-text', d);
    // Only the system's own markup fields render as markup.
    if (c.html) t.innerHTML = text;
    else setText(t, text);
  }
  rowEl(row, i) {
    const r = h('div', i % 2 ? 'list-row alt' : 'list-row');
    r.dataset.i = i;
    (this.p.cols || []).forEach((c, j) => this.cell(c, row[j], r));
    if (this.p.disclose) h('span', 'list-disc', r).textContent = '›';
    return r;
  }
  drawHead() {
    this.head.textContent = '';
    for (const c of this.p.cols || []) this.cell(c, c.t, this.head);
  }
  draw() {
    const key = (this.p.cols || []).length;
    const grouped = this.grouped();
    const frag = document.createDocumentFragment();
    const seen = new Set();
    let box = null, last;
    this.els = this.rows.map((row, k) => {
      if (grouped && (box === null || row[key] !== last)) {
        last = row[key];
        seen.add(last);
        const grp = h('div', this.collapsed.has(last) ? 'list-grp collapsed' : 'list-grp', frag);
        grp.dataset.g = last;
        setText(h('div', 'list-group', grp), last);
        box = h('div', 'list-grp-rows', grp);
      }
      const el = this.rowEl(row, this.s + k);
      (box || frag).appendChild(el);
      return el;
    });
    // Groups that are gone forget their state.
    for (const g of this.collapsed) if (!seen.has(g)) this.collapsed.delete(g);
    this.rowsEl.textContent = '';
    this.rowsEl.appendChild(frag);
    if (this.rh) this.pads();
    else this.measure();
    this.markCur();
  }
  toggleGroup(g, on) {
    const collapse = on == null ? !this.collapsed.has(g) : on;
    if (collapse) this.collapsed.add(g);
    else this.collapsed.delete(g);
    for (const el of this.rowsEl.children) if (el.dataset.g === g) el.classList.toggle('collapsed', collapse);
  }
  // For page scripts (such as a group-collapsing walk).
  count() { return this.n; }
  scrollTo(x, y) { this.body.scrollTo(x, y); }
  groups() {
    return [...this.rowsEl.querySelectorAll(':scope > .list-grp')].map((g) => ({
      collapsed: g.classList.contains('collapsed'),
      collapse: () => this.toggleGroup(g.dataset.g, true),
      expand: () => this.toggleGroup(g.dataset.g, false),
      el: g,
    }));
  }
  mask(text) { this.app.maskOn(this.el, text); }
  unmask() { this.app.maskOff(this.el); }
  focus() { this.body.focus({ preventScroll: true }); }
}
export default List;
