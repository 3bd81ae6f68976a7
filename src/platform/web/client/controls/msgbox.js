// Message boxes, confirmations and prompts: session-wide, stacked, answered once.
import { h, setText } from '../core.js';
import { limitLength } from './field.js';

const CAPTIONS = {
  ukr: { 1: 'OK', 2: 'Скасувати', 6: 'Так', 7: 'Ні' },
  en: { 1: 'OK', 2: 'Cancel', 6: 'Yes', 7: 'No' },
};

function layer(kind) {
  const l = h('div', 'layer modal msg-layer', document.body);
  return [l, h('div', 'msgbox msg-' + kind, l)];
}

export function openBox(app, op) {
  const [l, box] = layer(op.kind);
  box.dataset.id = op.id;
  setText(h('div', 'msg-text', box), op.text);
  let input = null;
  if (op.input) {
    input = h(op.input.multiline ? 'textarea' : 'input', 'msg-input', box);
    input.value = op.input.value || '';
    limitLength(input, () => op.input.maxlen);
  }
  const bar = h('div', 'msg-buttons', box);
  const caps = CAPTIONS[app.cfg.locale] || CAPTIONS.en;
  for (const b of op.buttons) {
    const btn = h('button', b === 1 || b === 6 ? 'btn btn-action' : 'btn', bar);
    btn.type = 'button';
    btn.dataset.btn = b;
    // The session names its buttons in its own language; the page's names are the fallback.
    setText(btn, op.caps?.[b] || caps[b] || String(b));
    btn.onclick = () => {
      l.remove();
      app.send(op.id, 'answer', input ? { btn: b, text: input.value } : { btn: b });
    };
  }
  app.focusBox(input || bar.firstChild);
}

// A local notice (session ended, expired); `then` runs on OK.
export function notice(app, text, then) {
  const [l, box] = layer('info');
  box.classList.add('notice');
  setText(h('div', 'msg-text', box), text);
  const btn = h('button', 'btn btn-action', h('div', 'msg-buttons', box));
  setText(btn, 'OK');
  btn.onclick = () => {
    l.remove();
    if (then) then();
  };
}
