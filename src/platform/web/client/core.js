// Shared by every control module: element helper and the control base class.
export function h(tag, cls, parent) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (parent) parent.appendChild(e);
  return e;
}

// Text always goes in as text; only props the server marks as markup use innerHTML.
export function setText(e, text) {
  e.textContent = text == null ? '' : String(text);
}

export class Ctl {
  constructor(app, d) {
    this.app = app;
    this.id = d.id;
    this.kind = d.k;
    this.ev = new Set(d.ev || []);
    this.p = {};
    this.kids = [];
    this.parent = null;
    this.el = this.render(d);
    this.el.dataset.id = d.id;
    if (d.name) this.el.dataset.name = d.name;
  }
  render() { return h('div'); }
  // Where children go.
  box() { return this.el; }
  // `op`: the operation that carries the properties, when they come as a change.
  set(p, op) {
    Object.assign(this.p, p);
    this.common(p);
    this.update(p, op);
  }
  update() {}
  common(p) {
    const s = this.el.style;
    if ('hidden' in p) this.el.classList.toggle('hidden', !!p.hidden);
    if ('disabled' in p) this.el.classList.toggle('disabled', !!p.disabled);
    if ('w' in p) s.width = p.w ? p.w + 'px' : '';
    if ('h' in p) s.height = p.h ? p.h + 'px' : '';
    if ('x' in p) s.left = p.x + 'px';
    if ('y' in p) s.top = p.y + 'px';
    if ('flex' in p) s.flex = p.flex ? String(p.flex) : '';
    if ('m' in p) s.margin = p.m ? p.m.map((v) => v + 'px').join(' ') : '';
    if ('bold' in p) s.fontWeight = p.bold ? 'bold' : '';
    if ('color' in p) s.color = p.color || '';
    if ('cls' in p) {
      if (this.extraCls) this.el.classList.remove(...this.extraCls);
      this.extraCls = (p.cls || '').split(/\s+/).filter(Boolean);
      if (this.extraCls.length) this.el.classList.add(...this.extraCls);
    }
    if ('align' in p && this.parent) this.parent.place(this);
  }
  add(child, index) {
    child.parent = this;
    if (index == null || index > this.kids.length) index = this.kids.length;
    this.kids.splice(index, 0, child);
    this.place(child);
  }
  // Puts a child's element where it belongs (containers override this for docking).
  place(child) {
    const i = this.kids.indexOf(child);
    const next = this.kids[i + 1];
    this.box().insertBefore(child.el, next && next.el.parentNode === this.box() ? next.el : null);
  }
  drop(child) {
    const i = this.kids.indexOf(child);
    if (i >= 0) this.kids.splice(i, 1);
    child.el.remove();
  }
  // The event kinds the server asked for besides the ones every control sends.
  wants(type) { return this.ev.has(type); }
  send(type, args) { this.app.send(this.id, type, args); }
  form() {
    let c = this;
    while (c.parent) c = c.parent;
    return c;
  }
  destroy() {
    for (const k of this.kids) k.destroy();
    this.app.forget(this);
  }
}
