// List grids: every row of the data view, optional titles, groups that collapse, row taps.
import { Ctl, h, setText } from '../core.js';

export class List extends Ctl {
  render() {
    const e = h('div', 'list');
    this.head = h('div', 'list-head hidden', e);
    this.body = h('div', 'list-body', e);
    // Focusable from code only: a screen focuses the list so the phone's keyboard closes.
    this.body.tabIndex = -1;
    this.rows = [];
    this.v = 0;
    this.cur = -1;
    this.body.addEventListener('click', (ev) => {
      const g = ev.target.closest('.list-group');
      if (g) return g.parentNode.classList.toggle('collapsed');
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
    if ('rows' in p) {
      this.rows = p.rows || [];
      this.v = p.rv || 0;
      this.cur = p.cur == null ? -1 : p.cur;
    }
    if ('titles' in p) this.head.classList.toggle('hidden', !p.titles);
    if ('striped' in p) this.el.classList.toggle('striped', !!p.striped);
    if ('ih' in p) this.el.style.setProperty('--ih', p.ih ? p.ih + 'px' : '');
    if ('cols' in p) this.drawHead();
    if ('cols' in p || 'rows' in p || 'group' in p || 'disclose' in p) this.draw();
  }
  setRows(rows, v, cur) {
    this.rows = rows;
    this.v = v;
    this.cur = cur;
    this.draw();
  }
  setCur(i) {
    this.cur = i;
    for (const r of this.body.querySelectorAll('.list-row.cur')) r.classList.remove('cur');
    const r = this.body.querySelector(`.list-row[data-i="${i}"]`);
    if (r) r.classList.add('cur');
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
  drawHead() {
    this.head.textContent = '';
    for (const c of this.p.cols || []) this.cell(c, c.t, this.head);
  }
  draw() {
    const cols = this.p.cols || [];
    const grouped = !!this.p.group;
    const frag = document.createDocumentFragment();
    let box = null, last;
    this.rows.forEach((row, i) => {
      if (grouped && (box === null || row[cols.length] !== last)) {
        last = row[cols.length];
        const grp = h('div', 'list-grp', frag);
        setText(h('div', 'list-group', grp), last);
        box = h('div', 'list-grp-rows', grp);
      }
      const r = h('div', i === this.cur ? 'list-row cur' : 'list-row', box || frag);
      r.dataset.i = i;
      cols.forEach((c, j) => this.cell(c, row[j], r));
      if (this.p.disclose) h('span', 'list-disc', r).textContent = '›';
    });
    this.body.textContent = '';
    this.body.appendChild(frag);
  }
  // For page scripts (such as a group-collapsing walk).
  count() { return this.rows.length; }
  scrollTo(x, y) { this.body.scrollTo(x, y); }
  groups() {
    return [...this.body.querySelectorAll('.list-grp')].map((g) => ({
      collapsed: g.classList.contains('collapsed'),
      collapse: () => g.classList.add('collapsed'),
      expand: () => g.classList.remove('collapsed'),
      el: g,
    }));
  }
  mask(text) { this.app.maskOn(this.el, text); }
  unmask() { this.app.maskOff(this.el); }
  focus() { this.body.focus({ preventScroll: true }); }
}
export default List;
