// Nested list: the client walks down and back; a tap on a leaf goes to the server.
import { Ctl, h, setText } from '../core.js';

export class Tree extends Ctl {
  render() {
    const e = h('div', 'tree');
    this.bar = h('div', 'tree-bar hidden', e);
    this.back = h('button', 'tree-back', this.bar);
    this.back.textContent = '‹';
    this.title = h('span', 'tree-title', this.bar);
    this.list = h('div', 'tree-body', e);
    this.path = [];
    this.nodes = [];
    this.back.onclick = () => {
      this.path.pop();
      this.draw();
    };
    this.list.onclick = (ev) => {
      const it = ev.target.closest('[data-n]');
      if (!it) return;
      const n = this.byId.get(+it.dataset.n);
      if (!n) return;
      if (n.ch && n.ch.length) {
        this.path.push(n.id);
        this.draw();
      } else {
        this.sel = n.id;
        this.draw();
        this.send('leaf', { node: n.id });
      }
    };
    return e;
  }
  update(p) {
    if (!('nodes' in p)) return;
    this.nodes = p.nodes || [];
    this.byId = new Map();
    const walk = (list) => list.forEach((n) => { this.byId.set(n.id, n); if (n.ch) walk(n.ch); });
    walk(this.nodes);
    // Stay where the user was, as far as those nodes still exist.
    this.path = this.path.filter((id) => this.byId.has(id));
    this.draw();
  }
  draw() {
    const at = this.path.length ? this.byId.get(this.path[this.path.length - 1]) : null;
    this.bar.classList.toggle('hidden', !at);
    setText(this.title, at ? at.t : '');
    this.list.textContent = '';
    for (const n of at ? at.ch : this.nodes) {
      const it = h('div', 'tree-item' + (n.ch ? ' branch' : '') + (n.id === this.sel ? ' sel' : ''), this.list);
      it.dataset.n = n.id;
      setText(it, n.t);
    }
  }
}
export default Tree;
