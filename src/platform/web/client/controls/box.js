// Panels, container panels, field sets, scroll boxes, frames and pages.
// Layouts: dock (children by align, the rest stacked), hbox, vbox (flex 1 each), abs (left/top).
import { Ctl, h, setText } from '../core.js';

export class Box extends Ctl {
  render() {
    const e = h('div', 'box');
    return e;
  }
  update(p) {
    if ('layout' in p) this.layout(p.layout);
    if ('title' in p || 'fieldset' in p) {
      if (this.p.fieldset) {
        if (!this.titleEl) {
          this.titleEl = h('div', 'fs-title');
          this.el.prepend(this.titleEl);
        }
        setText(this.titleEl, this.p.title || '');
        this.titleEl.classList.toggle('hidden', !this.p.title);
        this.el.classList.add('fieldset');
      }
      // A page's title is its tab's text.
      if (this.parent && this.parent.pageTitle) this.parent.pageTitle(this);
    }
    if ('scroll' in p) this.el.classList.toggle('scroll', !!p.scroll);
    if ('indicators' in p) this.el.classList.toggle('no-indicators', p.indicators === false);
    if ('room' in p) this.keepRoom();
  }
  // A box of placed children scrolls to `room` px beyond the furthest of them: a spacer stands
  // there, moved whenever a child is added, moved or resized, or the box is shown.
  keepRoom() {
    if (!this.p.room) {
      this.roomWatch?.forEach((w) => w.disconnect());
      this.roomWatch = null;
      this.spacer?.remove();
      this.spacer = null;
      return;
    }
    if (!this.spacer) {
      this.spacer = h('div', 'room');
      this.spacer.setAttribute('aria-hidden', 'true');
    }
    if (!this.roomWatch) {
      let queued = 0;
      const soon = (records) => {
        const own = (r) => r.target === this.spacer ||
          (r.type === 'childList' && [...r.addedNodes, ...r.removedNodes].every((n) => n === this.spacer));
        if (records.every(own)) return;
        queued ||= requestAnimationFrame(() => {
          queued = 0;
          this.placeSpacer();
        });
      };
      const moves = new MutationObserver(soon);
      moves.observe(this.box(), { childList: true, subtree: true, attributes: true, attributeFilter: ['style', 'class'] });
      const shown = new ResizeObserver(() => this.placeSpacer());
      shown.observe(this.el);
      this.roomWatch = [moves, shown];
    }
    this.placeSpacer();
  }
  placeSpacer() {
    const box = this.box(), room = this.p.room || 0;
    if (!this.spacer || !box.offsetParent) return;  // measured once shown
    let right = 0, bottom = 0;
    for (const k of this.kids) {
      const e = k.el;
      if (e.parentNode !== box || !e.offsetParent) continue;  // hidden children take no room
      right = Math.max(right, e.offsetLeft + e.offsetWidth);
      bottom = Math.max(bottom, e.offsetTop + e.offsetHeight);
    }
    const left = right + room - 1 + 'px', top = bottom + room - 1 + 'px', s = this.spacer.style;
    if (s.left !== left) s.left = left;
    if (s.top !== top) s.top = top;
    if (this.spacer.parentNode !== box) box.appendChild(this.spacer);
  }
  layout(kind) {
    if (this.kind_ === kind) return;
    this.kind_ = kind;
    const host = this.host || this.el;
    host.dataset.layout = kind;
    if (kind === 'dock' && !this.zones) {
      const z = (this.zones = {});
      z.top = h('div', 'z-top', host);
      z.mid = h('div', 'z-mid', host);
      z.left = h('div', 'z-left', z.mid);
      z.client = h('div', 'z-client', z.mid);
      z.right = h('div', 'z-right', z.mid);
      z.bottom = h('div', 'z-bottom', host);
    }
    for (const k of this.kids) this.place(k);
  }
  box() { return this.zones ? this.zones.client : this.host || this.el; }
  place(child) {
    if (!this.zones) return super.place(child);
    const a = child.p.align;
    const zone = this.zones[a === 'top' || a === 'bottom' || a === 'left' || a === 'right' ? a : 'client'];
    child.el.classList.toggle('fill', a === 'client');
    // Design order inside a zone; bottom and right docks fill from the edge inwards, so the
    // first-made child sits at the very edge.
    const same = this.kids.filter((k) => k.el.parentNode === zone && k !== child);
    const i = this.kids.indexOf(child);
    const idx = (k) => this.kids.indexOf(k);
    const next = a === 'bottom' || a === 'right'
      ? [...same].reverse().find((k) => idx(k) < i)
      : same.find((k) => idx(k) > i);
    zone.insertBefore(child.el, next ? next.el : null);
  }
}

export default Box;
