// A form: title bar (caption, title buttons, close button) over a docking body.
import { h, setText } from '../core.js';
import { Box } from './box.js';

// 24px glyphs for the title-bar icons.
const ICONS = {
  refresh: 'M17.6 6.4A8 8 0 1 0 20 12h-2a6 6 0 1 1-1.8-4.2L13 11h7V4z',
  arrow_down: 'M11 4h2v12l5-5 1.4 1.4L12 19.8 4.6 12.4 6 11l5 5z',
  organize: 'M4 6h16v2H4zm0 5h16v2H4zm0 5h16v2H4z',
  arrow_left: 'M20 11v2H8l5 5-1.4 1.4L4.2 12l7.4-7.4L13 6l-5 5z',
  arrow_right: 'M4 11v2h12l-5 5 1.4 1.4 7.4-7.4-7.4-7.4L11 6l5 5z',
  add: 'M11 4h2v7h7v2h-7v7h-2v-7H4v-2h7z',
  close: 'M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12l5.6 5.6-1.4 1.4-5.6-5.6L6.4 19 5 17.6l5.6-5.6L5 6.4z',
};

export function icon(name) {
  const d = ICONS[name] || '';
  return `<svg viewBox="0 0 24 24" width="24" height="24" aria-hidden="true"><path d="${d}"/></svg>`;
}

export class Form extends Box {
  render() {
    const e = h('div', 'form');
    this.bar = h('div', 'form-bar', e);
    this.cap = h('div', 'form-caption', this.bar);
    this.tb = h('div', 'form-tbtns', this.bar);
    this.closeBtn = h('button', 'form-close tbtn', this.bar);
    this.closeBtn.innerHTML = icon('close');
    this.closeBtn.onclick = () => this.send('close');
    this.tb.onclick = (ev) => {
      const b = ev.target.closest('[data-btn]');
      if (b) this.send('title', { btn: +b.dataset.btn });
    };
    this.host = h('div', 'box form-body', e);
    this.layer = h('div', 'layer');
    this.layer.appendChild(e);
    this.layout('dock');
    return e;
  }
  common(p) {
    // The page or the design size decides a form's size, not w/h.
    const { w, h, ...rest } = p;
    super.common(rest);
  }
  update(p) {
    super.update(p);
    if ('caption' in p) setText(this.cap, p.caption);
    if ('closable' in p) this.closeBtn.classList.toggle('hidden', !p.closable);
    if ('tbtns' in p) {
      this.tb.textContent = '';
      for (const b of p.tbtns || []) {
        if (b.sep) h('span', 'tbtn-sep', this.tb);
        const e = h('button', 'tbtn', this.tb);
        e.dataset.btn = b.id;
        e.innerHTML = icon(b.icon);
      }
    }
    if ('dw' in p || 'dh' in p) this.sizeDialog();
    if ('scroll' in p) {
      this.host.classList.toggle('scroll', !!p.scroll);
      this.placeActions();
    }
    if ('script' in p && p.script && !this.ran) {
      this.ran = true;
      // The form's own page script, a file of the server: the page runs no script text.
      this.app.loadScript(p.script);
    }
  }
  setModal(modal) {
    this.modal = modal;
    this.layer.classList.toggle('modal', modal);
    this.sizeDialog();
  }
  sizeDialog() {
    const dialog = this.modal && this.p.dw;
    this.el.classList.toggle('dialog', !!dialog);
    this.el.style.width = dialog ? `min(${this.p.dw}px, 100vw - 16px)` : '';
    this.el.style.height = dialog && this.p.dh ? `min(${this.p.dh}px, 100vh - 16px)` : '';
    this.placeActions();
  }
  // A modal form that scrolls keeps what is docked at its bottom (its action buttons) below
  // the scrolling body, on the screen however low the screen is.
  placeActions() {
    const bottom = this.zones?.bottom;
    if (!bottom) return;
    const apart = !!(this.modal && this.p.scroll);
    if (apart === (bottom.parentNode === this.el)) return;
    if (apart) this.el.appendChild(bottom);
    else this.host.appendChild(bottom);
  }
  // Sizes the server reads: the form, its lists and the screen.
  sizes() {
    const r = this.el.getBoundingClientRect();
    const lists = {};
    for (const l of this.el.querySelectorAll('.list')) {
      // A list on a page not shown takes the width it will have: its nearest shown container's.
      let e = l;
      while (e && !e.clientWidth) e = e.parentElement;
      lists[l.dataset.id] = e ? Math.round(e.clientWidth) : 0;
    }
    return { w: Math.round(r.width), h: Math.round(r.height), sw: window.innerWidth, sh: window.innerHeight, lists };
  }
}

export default Form;
