// List grids: rows of a data view, optional titles, groups that collapse, row taps. The server
// sends a new row set whole ("rows" with reset) and every later change as row patches ("lp":
// splices of the held rows), so the scroll position and the collapsed groups stay.
import { Ctl, h, setText } from '../core.js';

export class List extends Ctl {
  render() {
    const e = h('div', 'list');
    this.head = h('div', 'list-head hidden', e);
    this.body = h('div', 'list-body', e);
    // Focusable from code only: a screen focuses the list so the phone's keyboard closes.
    this.body.tabIndex = -1;
    this.rowsEl = h('div', 'list-rows', this.body);
    this.rows = [];  // held rows: arrays of texts (+ the group text when grouped)
    this.els = [];  // their elements, in the same order
    this.n = 0;  // rows of the whole set
    this.s = 0;  // index of the first held row
    this.v = 0;
    this.cur = -1;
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
    return e;
  }
  update(p) {
    if ('rows' in p) this.data({ op: 'rows', reset: true, rows: p.rows, v: p.rv, rc: p.rc, s: p.s, cur: p.cur });
    if ('titles' in p) this.head.classList.toggle('hidden', !p.titles);
    if ('striped' in p) this.el.classList.toggle('striped', !!p.striped);
    if ('ih' in p) this.el.style.setProperty('--ih', p.ih ? p.ih + 'px' : '');
    if ('cols' in p) this.drawHead();
    if (('cols' in p || 'group' in p || 'disclose' in p || 'ih' in p) && !('rows' in p)) this.keepScroll(() => this.draw());
  }
  // The server's row operations: a row set, a patch, or the current row.
  data(op) {
    if (op.op === 'cur') return this.setCur(op.cur);
    this.v = op.v;
    this.n = op.rc == null ? (op.rows || []).length : op.rc;
    this.cur = op.cur == null ? -1 : op.cur;
    if (op.op === 'rows') {
      this.rows = op.rows || [];
      this.s = op.s || 0;
      if (op.reset) {
        this.collapsed.clear();
        this.draw();
        this.startAt();
      } else this.keepScroll(() => this.draw());
      return;
    }
    // A patch: splices in order; rows that stay keep their elements.
    let inPlace = true;
    const key = this.grouped() ? this.p.cols.length : -1;
    for (const [at, del, add] of op.ch) {
      const k = at - this.s;
      if (del !== add.length || (key >= 0 && add.some((r, j) => r[key] !== this.rows[k + j][key]))) inPlace = false;
      this.rows.splice(k, del, ...add);
      if (inPlace) {
        add.forEach((r, j) => {
          const old = this.els[k + j];
          const el = this.rowEl(r, at + j);
          old.replaceWith(el);
          this.els[k + j] = el;
        });
      }
    }
    if (!inPlace) this.keepScroll(() => this.draw());
    this.markCur();
  }
  grouped() { return !!this.p.group; }
  // A new row set shows its current row at the top, or its top.
  startAt() {
    const el = this.els[this.cur - this.s];
    this.body.scrollTop = this.cur > 0 && el ? el.offsetTop - this.rowsEl.offsetTop : 0;
  }
  // Redraws without moving what the user looks at: the first row in view stays where it was.
  keepScroll(redraw) {
    const top = this.body.scrollTop;
    let anchor = null, off = 0;
    for (let k = 0; k < this.els.length; k++) {
      const el = this.els[k];
      if (!el.offsetParent) continue;  // in a collapsed group
      if (el.offsetTop + el.offsetHeight > top) {
        anchor = this.rows[k];
        off = el.offsetTop - top;
        break;
      }
    }
    redraw();
    const k = anchor ? this.rows.indexOf(anchor) : -1;
    if (k >= 0 && this.els[k].offsetParent) this.body.scrollTop = this.els[k].offsetTop - off;
    else this.body.scrollTop = top;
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
