// The page's engine: renders what the server sends, sends what the user does.
// Events go up at once and are retried until acknowledged; operations come down by long-poll
// and are applied once each, in order.
import { Form } from './controls/form.js';
import { Box } from './controls/box.js';
import { Pages } from './controls/pages.js';
import { Label } from './controls/label.js';
import { Button } from './controls/button.js';
import { Field } from './controls/field.js';
import { List } from './controls/list.js';
import { Tree } from './controls/tree.js';
import { Image } from './controls/image.js';
import { Menu, MenuItem } from './controls/menu.js';
import { Mask } from './controls/mask.js';
import { openBox, notice } from './controls/msgbox.js';
import { ScanKeys, SCAN_STALL, typesChar } from './controls/field.js';
import { h, setText } from './core.js';

const KINDS = {
  form: Form, box: Box, pages: Pages, label: Label, button: Button, field: Field, list: List,
  tree: Tree, image: Image, menu: Menu, mitem: MenuItem, mask: Mask,
};

class App {
  constructor(cfg) {
    this.cfg = cfg;
    this.sid = cfg.sid;
    this.ctls = new Map();
    this.pending = new Map();
    this.masks = new Map();
    this.activeMasks = [];
    this.outbox = [];
    this.seq = 0;
    this.applied = 0;
    this.sending = false;
    this.stopped = false;
    this.failSince = 0;
    this.shown = [];
    // The number of events sent when the user last put the focus in an input; -1: never.
    this.userFocusAt = -1;
    this.userFocusEl = null;
    this.userTyped = false;  // since the user's last focus
    this.placing = false;  // the focus moves because the server asked
    // The input the user last typed in, the events sent by then, and when.
    this.typedEl = null;
    this.typedSeq = -1;
    this.typedAt = 0;
    this.waitingFocus = null;  // a focus the server asked for while the user typed elsewhere
  }

  // ---- upstream
  // A quiet event (a list asking for rows) takes no typed values along and shows no mask.
  send(id, type, args, quiet) {
    if (this.stopped) return;
    // `ops`: what the page showed when the user acted (see Field's update).
    const ev = { seq: ++this.seq, id, type, args: args || {}, ops: this.applied };
    if (this.pending.size && !quiet) {
      for (const pid of this.pending.keys()) this.ctls.get(pid)?.settle?.();
      ev.vals = Object.fromEntries(this.pending);
      this.pending.clear();
    }
    this.outbox.push(ev);
    if (!quiet) {
      this.startMasks(ev);
      this.busy(true);
    }
    this.flushEvents();
  }
  async flushEvents() {
    if (this.sending || !this.outbox.length || this.stopped) return;
    this.sending = true;
    // Within the server's body limit (64 KB): typing kept while the server was out of reach
    // goes in several requests rather than in one refused as too large and lost.
    const batch = [];
    let size = 0;
    for (const e of this.outbox) {
      const n = JSON.stringify(e).length;
      if (batch.length && size + n > BATCH_CHARS) break;
      batch.push(e);
      size += n;
    }
    try {
      const res = await this.fetch(`/s/${this.sid}/ev`, {
        method: 'POST', body: JSON.stringify({ ev: batch }),
        headers: { 'Content-Type': 'application/json' },
      });
      const j = await res.json().catch(() => ({}));
      if (j.expired) return this.expired();
      // Events acknowledged past our own numbers came from elsewhere; our next taps would be
      // taken as sent before and never run.
      if (res.ok && j.ack > this.seq) return this.lost();
      if (res.ok) {
        this.outbox = this.outbox.filter((e) => e.seq > j.ack);
        this.connOk();
      } else if (res.status === 429 || res.status >= 500) {
        // Busy, holding all it may of events not yet run, or stopping: the same events go
        // again, and the page says it cannot reach the server meanwhile.
        this.connFail();
        await sleep(1000);
      } else {
        // The server refused the batch; sending it again would only repeat that.
        console.error('events refused:', j.error);
        this.outbox = this.outbox.filter((e) => !batch.includes(e));
      }
    } catch (e) {
      this.connFail();
      await sleep(1000);
    } finally {
      this.sending = false;
    }
    if (this.outbox.length) this.flushEvents();
  }

  // ---- downstream
  // Applies operations in order, each once; false once the page has stopped.
  async applyOps(ops) {
    for (const op of ops || []) {
      if (op.n <= this.applied) continue;  // sent again after a lost answer
      this.applied = op.n;
      try {
        this.apply(op);
      } catch (e) {
        console.error('op failed', op, e);
      }
      // A form's script must be there before the operations that call it.
      if (this.loading) await this.loading.finally(() => (this.loading = null));
      if (this.stopped) return false;
    }
    return true;
  }
  async pollLoop() {
    // The page brought the first form: it shows before the first poll.
    const first = this.cfg.ops;
    this.cfg.ops = null;
    if (!(await this.applyOps(first))) return;
    while (!this.stopped) {
      try {
        const res = await this.fetch(`/s/${this.sid}/poll?ack=${this.applied}`, {});
        const j = await res.json().catch(() => ({}));
        if (j.expired) return this.expired();
        if (!res.ok) throw new Error('poll answered ' + res.status);
        if (!(await this.applyOps(j.ops))) return;
        this.connOk();
      } catch (e) {
        this.connFail();
        await sleep(1000);
      }
    }
  }
  fetch(url, opts) {
    const ctl = new AbortController();
    const t = setTimeout(() => ctl.abort(), this.cfg.ajaxTimeout || 60000);
    return fetch(url, { ...opts, signal: ctl.signal, cache: 'no-store' }).finally(() => clearTimeout(t));
  }

  apply(op) {
    switch (op.op) {
      case 'new': {
        const c = this.build(op.c);
        if (op.parent) {
          const p = this.ctls.get(op.parent);
          if (p) p.add(c, op.index);
        }
        break;
      }
      case 'set': {
        const c = this.ctls.get(op.id);
        if (c) c.set(op.p, op);
        break;
      }
      case 'del': {
        const c = this.ctls.get(op.id);
        if (c) {
          if (c.parent) c.parent.drop(c);
          c.destroy();
        }
        break;
      }
      case 'rows':
      case 'lp':
      case 'cur': {
        const c = this.ctls.get(op.id);
        if (c) c.data(op);
        break;
      }
      case 'show': return this.showForm(this.ctls.get(op.id), op.modal);
      case 'hide': return this.hideForm(this.ctls.get(op.id));
      case 'focus': {
        const c = this.ctls.get(op.id);
        if (!c) break;
        requestAnimationFrame(() => this.focusAsked(c, op));
        break;
      }
      case 'msg': return openBox(this, op);
      case 'js': {
        const fn = window[op.fn];
        if (typeof fn !== 'function') return console.error('no page function', op.fn);
        const args = (op.args || []).map((a) => (a && a.ref ? this.ctls.get(a.ref) : a));
        return fn(...args);
      }
      case 'cookie':
        document.cookie = `${op.name}=${op.value}; expires=${op.expires}; path=${op.path || '/'}`;
        break;
      case 'idle': return this.idle(op.upto);
      case 'restart':
        this.stopped = true;
        return location.reload();
      case 'end':
        this.stopped = true;
        return notice(this, op.text, op.reload ? () => location.reload() : null);
    }
  }
  focusAsked(c, op) {
    this.waitingFocus = null;  // a later focus asked for wins
    const to = c.inp || c.el;
    // The user put the focus in an input after the event this answers went up: what they
    // type must stay there, not jump to the field the server names. Unless they are in that
    // very control and have typed nothing yet: the text is still selected as asked, so a
    // typed count replaces the one there.
    const there = to.contains(this.userFocusEl) && !this.userTyped;
    if (op.ev != null && this.userFocusAt >= op.ev && !there) return;
    // The user is typing in another input since that event went up (a scanner's next code
    // while the editor its last one opened takes the focus): the keys stay with the input they
    // are typed in, and the focus moves once the typing there pauses.
    const at = document.activeElement;
    if (op.ev != null && at && at === this.typedEl && this.typedSeq >= op.ev && !to.contains(at))
      return this.whenTypingPauses(() => to.isConnected && this.placeFocus(c, op));
    this.placeFocus(c, op);
  }
  // A message box takes the focus, unless the user is typing in an input right now (a
  // scanner's next code while the box about the last one opens): then once that typing pauses.
  focusBox(el) {
    const at = document.activeElement;
    if (at && at === this.typedEl && editable(at) && performance.now() - this.typedAt < TYPING_PAUSE)
      return this.whenTypingPauses(() => el.isConnected && el.focus());
    el.focus();
  }
  // Runs `place` once the typing in the focused input pauses, unless the user moves the focus
  // meanwhile or a later focus is asked for.
  whenTypingPauses(place) {
    const wait = { focusAt: this.userFocusAt };
    this.waitingFocus = wait;
    const later = () => {
      if (this.waitingFocus !== wait) return;
      const quiet = performance.now() - this.typedAt;
      if (quiet < TYPING_PAUSE) return setTimeout(later, TYPING_PAUSE - quiet);
      this.waitingFocus = null;
      // Unless the user moved the focus themselves meanwhile.
      if (this.userFocusAt === wait.focusAt) place();
    };
    later();
  }
  placeFocus(c, op) {
    this.placing = true;
    try {
      c.focus ? c.focus(op.select) : c.el.focus();
    } finally {
      this.placing = false;
    }
  }
  // The input a scanned code is for: the scan text of the frontmost form that has one, shown
  // if it can be.
  scanInput() {
    let hidden = null;
    for (let i = this.shown.length - 1; i >= 0; i--) {
      for (const e of this.shown[i].el.querySelectorAll('.field')) {
        const c = this.ctls.get(e.dataset.id);
        if (!c?.p.scan) continue;
        if (e.getClientRects().length) return c;
        hidden ||= c;
      }
      if (hidden) return hidden;
    }
    return null;
  }
  loadScript(src) {
    const s = document.createElement('script');
    s.src = src;
    const done = new Promise((ok) => { s.onload = s.onerror = ok; });
    this.loading = this.loading ? Promise.all([this.loading, done]) : done;
    document.head.appendChild(s);
  }
  build(d) {
    const K = KINDS[d.k] || Box;
    const c = new K(this, d);
    this.ctls.set(d.id, c);
    c.set(d.p || {});
    (d.ch || []).forEach((ch, i) => c.add(this.build(ch), i));
    return c;
  }
  forget(c) { this.ctls.delete(c.id); }

  // ---- forms
  showForm(f, modal) {
    if (!f) return;
    document.getElementById('loading')?.remove();
    f.setModal(!!modal);
    this.shown = this.shown.filter((x) => x !== f);
    this.shown.push(f);
    document.body.appendChild(f.layer);  // to the front
    const first = !f.reported;
    requestAnimationFrame(() => {
      this.report(f, first);
      f.send('ready');
    });
  }
  hideForm(f) {
    if (!f) return;
    this.shown = this.shown.filter((x) => x !== f);
    f.layer.remove();
  }
  reportSoon(f) {
    if (!f || !f.layer) return;
    requestAnimationFrame(() => this.report(f, false));
  }
  report(f, first) {
    if (!f.layer.isConnected) return;
    const s = f.sizes();
    const key = JSON.stringify(s);
    if (!first && key === f.reported) return;
    f.reported = key;
    f.send('resize', first ? { ...s, first: true } : s);
  }

  // ---- masks and busy state
  startMasks(ev) {
    const c = this.ctls.get(ev.id);
    if (!c) return;
    const formId = c.form().id;
    for (const m of this.masks.values()) {
      if (!m.triggeredBy(ev.id, formId)) continue;
      const el = m.targetEl();
      this.maskOn(el, m.p.msg || '');
      this.activeMasks.push({ el, seq: ev.seq });
    }
  }
  idle(upto) {
    this.activeMasks = this.activeMasks.filter((m) => {
      if (m.seq > upto) return true;
      this.maskOff(m.el);
      return false;
    });
    if (upto >= this.seq) this.busy(false);
  }
  maskOn(el, text) {
    let m = el.querySelector(':scope > .mask');
    if (!m) m = h('div', 'mask', el);
    setText(m, text);
  }
  maskOff(el) { el.querySelector(':scope > .mask')?.remove(); }
  busy(on) { document.body.classList.toggle('busy', on); }

  // ---- connection state
  connFail() {
    const t = this.cfg.texts;
    if (!this.failSince) this.failSince = Date.now();
    let b = document.getElementById('conn');
    if (!b) b = h('div', 'conn', document.body);
    b.id = 'conn';
    const long = Date.now() - this.failSince > (this.cfg.ajaxTimeout || 60000);
    setText(b, long ? t.unavailable : `${t.connError} ${t.retry}`);
  }
  connOk() {
    this.failSince = 0;
    document.getElementById('conn')?.remove();
  }
  expired() {
    if (this.stopped) return;
    this.stopped = true;
    notice(this, this.cfg.texts.invalid, () => location.reload());
  }
  lost() {
    if (this.stopped) return;
    this.stopped = true;
    notice(this, this.cfg.texts.connError, () => location.reload());
  }
}

// Typing pauses this long before a focus asked for meanwhile moves (milliseconds): longer than
// a scanner's stall inside a code, so that no code is split between two inputs.
const TYPING_PAUSE = SCAN_STALL + 100;
// Characters of events in one request at most (one larger event goes alone): at most three
// bytes each in UTF-8, so 48 KB.
const BATCH_CHARS = 16384;

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

function editable(t) {
  return (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA') && !t.readOnly && !t.disabled || t.isContentEditable;
}

const cfg = JSON.parse(document.getElementById('cfg').textContent);
const app = new App(cfg);
window.servanto = app;

// Backspace outside inputs would leave the page; Tab and Esc do nothing here.
document.addEventListener('keydown', (e) => {
  if ((e.key === 'Backspace' && !editable(e.target)) || e.key === 'Tab' || e.key === 'Escape') e.preventDefault();
});

// Captured, so it is counted before an input's own focus handler sends its event.
document.addEventListener('focus', (e) => {
  if (app.placing || !editable(e.target)) return;
  app.userFocusAt = app.seq;
  app.userFocusEl = e.target;
  app.userTyped = false;
}, true);
document.addEventListener('input', (e) => {
  if (e.target === app.userFocusEl) app.userTyped = true;
}, true);
document.addEventListener('keydown', (e) => {
  if (!editable(e.target)) return;
  app.typedEl = e.target;
  app.typedSeq = app.seq;
  app.typedAt = performance.now();
}, true);

// A scanner's code typed while no input takes typing (the focus on a list, a button, nothing):
// on a page with a text that takes scans, it goes there as if typed there, with its Enter.
const looseKeys = new ScanKeys();
document.addEventListener('keydown', (e) => {
  if (editable(e.target) || e.target.tagName === 'SELECT') return looseKeys.reset();
  if (typesChar(e)) return looseKeys.key(performance.now(), { ch: e.key });
  if (e.key === 'Shift') return;
  if (e.key !== 'Enter') return looseKeys.reset();
  const got = looseKeys.take(performance.now());
  const to = got && app.scanInput();
  if (!to) return;
  e.preventDefault();  // a focused button is not pressed by it
  to.takeScan(got.keys.map((k) => k.ch).join(''));
});

let resizeTimer = 0;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => app.shown.forEach((f) => app.report(f, false)), 150);
});

// A page really discarded (reload, tab closed, another address) ends its session at once, so
// its worker, database attachment and bill claim do not wait for the time-out. A page kept in
// the back-forward cache, or only hidden (another app in front), keeps it.
window.addEventListener('pagehide', (e) => {
  if (e.persisted || app.stopped) return;
  app.stopped = true;
  navigator.sendBeacon(`/s/${app.sid}/end`);
});

app.pollLoop();
