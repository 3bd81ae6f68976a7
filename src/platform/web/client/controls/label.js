import { Ctl, h, setText } from '../core.js';

export class Label extends Ctl {
  render() { return h('div', 'label'); }
  update(p) {
    // Markup only when the server marks it so; everything else is text.
    if ('html' in p && p.html != null) this.el.innerHTML = p.html;
    else if ('text' in p) setText(this.el, p.text);
    if ('talign' in p) this.el.style.textAlign = p.talign || '';
  }
}
export default Label;
