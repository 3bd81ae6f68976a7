import { Ctl, h, setText } from '../core.js';

export class Button extends Ctl {
  render() {
    const e = h('button', 'btn');
    e.type = 'button';
    this.img = h('img', 'btn-icon hidden', e);
    this.img.alt = '';
    this.cap = h('span', 'btn-text', e);
    this.badge = h('span', 'btn-badge hidden', e);
    e.onclick = () => this.send('click');
    return e;
  }
  update(p) {
    if ('caption' in p) setText(this.cap, p.caption);
    if ('badge' in p) {
      setText(this.badge, p.badge || '');
      this.badge.classList.toggle('hidden', !p.badge);
    }
    if ('ui' in p) {
      this.el.classList.toggle('btn-action', p.ui === 'action');
      this.el.classList.toggle('btn-decline', p.ui === 'decline');
    }
    if ('icon' in p) {
      if (p.icon) this.img.src = p.icon;
      this.img.classList.toggle('hidden', !p.icon);
    }
    if ('iconAlign' in p) this.el.classList.toggle('icon-top', p.iconAlign === 'top');
    if ('disabled' in p) this.el.disabled = !!p.disabled;
  }
}
export default Button;
