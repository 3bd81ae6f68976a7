import { Ctl, h } from '../core.js';

export class Image extends Ctl {
  render() {
    const e = h('img', 'image');
    e.alt = '';
    return e;
  }
  update(p) {
    if ('src' in p) this.el.src = p.src || '';
    if ('stretch' in p) this.el.classList.toggle('stretch', !!p.stretch);
  }
}
export default Image;
