// A sheet sliding in from a side, with its items.
import { Ctl, h, setText } from '../core.js';

export class Menu extends Ctl {
  render() {
    const e = h('div', 'menu-layer');
    const shade = h('div', 'shade', e);
    this.sheet = h('div', 'menu-sheet', e);
    shade.onclick = () => {
      this.el.classList.add('hidden');
      this.send('close');
    };
    return e;
  }
  box() { return this.sheet; }
  update(p) {
    if ('side' in p) this.sheet.dataset.side = p.side;
  }
}

export class MenuItem extends Ctl {
  render() {
    const e = h('button', 'menu-item');
    e.type = 'button';
    this.img = h('img', 'menu-icon hidden', e);
    this.img.alt = '';
    this.cap = h('span', '', e);
    e.onclick = () => this.send('click');
    return e;
  }
  update(p) {
    if ('caption' in p) setText(this.cap, p.caption);
    if ('icon' in p) {
      if (p.icon) this.img.src = p.icon;
      this.img.classList.toggle('hidden', !p.icon);
    }
  }
}
export default Menu;
