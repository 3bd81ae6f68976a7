// Tab panels and carousels: one page shows; the user switches by tab tap or swipe.
import { Ctl, h, setText } from '../core.js';

export class Pages extends Ctl {
  render() {
    const e = h('div', 'pages');
    this.bar = h('div', 'tabbar', e);
    this.body = h('div', 'pages-body', e);
    this.dots = h('div', 'dots', e);
    this.bar.onclick = (ev) => {
      const t = ev.target.closest('[data-i]');
      if (t) this.pick(+t.dataset.i);
    };
    // A swipe is a move of more than 50 px, at least twice as wide as high. A move the
    // browser took as a scroll (it cancels the pointer) or a mostly vertical one is no swipe.
    let from = null;
    this.body.addEventListener('pointerdown', (ev) => { from = ev.isPrimary ? [ev.clientX, ev.clientY] : null; });
    this.body.addEventListener('pointercancel', () => { from = null; });
    this.body.addEventListener('pointerup', (ev) => {
      if (!from || this.p.style !== 'carousel') return;
      const dx = ev.clientX - from[0], dy = ev.clientY - from[1];
      from = null;
      if (Math.abs(dx) > 50 && Math.abs(dx) >= 2 * Math.abs(dy)) this.pick((this.p.active || 0) + (dx < 0 ? 1 : -1));
    });
    return e;
  }
  box() { return this.body; }
  place(child) {
    super.place(child);
    child.el.classList.add('page');
    this.draw();
  }
  drop(child) {
    super.drop(child);
    this.draw();
  }
  pageTitle() { this.draw(); }
  update(p) {
    if ('style' in p) this.el.classList.toggle('carousel', p.style === 'carousel');
    if ('active' in p) {
      this.draw();
      // Lists on the page now shown have a width the server has not seen yet.
      this.app.reportSoon(this.form());
    }
  }
  pick(i) {
    if (i < 0 || i >= this.kids.length || i === this.p.active) return;
    this.p.active = i;
    this.draw();
    this.send('change', { index: i });
    this.app.reportSoon(this.form());
  }
  draw() {
    const a = this.p.active || 0;
    this.bar.textContent = '';
    this.dots.textContent = '';
    this.kids.forEach((k, i) => {
      k.el.classList.toggle('hidden-page', i !== a);
      const t = h('button', i === a ? 'tab active' : 'tab', this.bar);
      t.dataset.i = i;
      setText(t, k.p.title || '');
      h('span', i === a ? 'dot active' : 'dot', this.dots);
    });
  }
}
export default Pages;
