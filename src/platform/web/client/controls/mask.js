// A screen mask has no element of its own: it tells the app what to cover and when.
import { Ctl, h } from '../core.js';

export class Mask extends Ctl {
  render() { return h('span', 'hidden'); }
  update() {
    this.app.masks.set(this.id, this);
  }
  destroy() {
    this.app.masks.delete(this.id);
    super.destroy();
  }
  // Does an event of control `id` (on form `formId`) start this mask?
  triggeredBy(id, formId) {
    const t = this.p.trigger;
    if (!t || this.p.disabled) return false;
    return t === id || t === formId;
  }
  targetEl() {
    const t = this.p.target && this.app.ctls.get(this.p.target);
    return t ? t.el : this.form().el;
  }
}
export default Mask;
