// What a clerk's thumb meets on a form: every control can be seen whole and tapped, 50 px high,
// and no text is cut. The faults come back as lines, so that one assertion names them all.
import assert from 'node:assert/strict';
import { sel, settled } from './program.mjs';
import { wordFaults } from './words.mjs';

// `scrolls`: the screen is lower than the form, whose body scrolls; each control must then be
// brought into view by that scroll and take a tap there. Otherwise nothing may need scrolling.
// `still`: names of controls that must show whole before anything scrolls (a dialog's action
// buttons, a menu's buttons). `rows`: { list name: n }, lists that must show n whole rows.
// `form` is a form's name, or a selector (a message box).
export async function layoutFaults(page, form, { scrolls = false, target = 50, still = [], rows = {} } = {}) {
  const root = /^[.#[]/.test(form) ? form : sel(form);
  return page.$eval(root, (f, { scrolls, target, still, rows }) => {
    const out = [];
    const vw = window.innerWidth, vh = window.innerHeight;
    const shown = (e) => !e.closest('.hidden, .hidden-page') && e.getBoundingClientRect().width > 0;
    const named = (e) => `${e.closest('[data-name]')?.dataset.name} ${e.className}`;
    // The nearest ancestor that hides part of `e`'s box, if any.
    const clipper = (e) => {
      const r = e.getBoundingClientRect();
      for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
        if (getComputedStyle(p).overflowY === 'visible') continue;
        const c = p.getBoundingClientRect();
        if (r.top < c.top - 1 || r.bottom > c.bottom + 1) return p;
      }
      return null;
    };
    const whole = (e) => {
      const r = e.getBoundingClientRect();
      return r.left >= -1 && r.right <= vw + 1 && r.top >= -1 && r.bottom <= vh + 1 && !clipper(e);
    };
    // A tap lands on the control: a date's picker lies over its input, inside its field.
    const tappable = (e) => {
      const r = e.getBoundingClientRect();
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return (e.closest('.field') ?? e).contains(hit);
    };
    for (const name of still) {
      const e = f.querySelector(`[data-name="${name}"]`);
      if (e && shown(e) && !whole(e)) out.push(`${name} off the screen`);
    }
    for (const [name, n] of Object.entries(rows)) {
      const body = f.querySelector(`[data-name="${name}"] .list-body`);
      if (!body) continue;
      body.scrollTop = 0;
      const b = body.getBoundingClientRect();
      const whole = [...body.querySelectorAll('.list-row')].filter((r) => {
        const q = r.getBoundingClientRect();
        return q.height > 0 && q.top >= b.top - 1 && q.bottom <= b.bottom + 1;
      }).length;
      if (whole < n) out.push(`${name} shows ${whole} whole rows in ${Math.round(b.height)}px`);
    }
    for (const e of f.querySelectorAll('.btn, .tbtn, .field-input, .list-row, .list-disc, .field-clear')) {
      if (!shown(e)) continue;
      const r = e.getBoundingClientRect();
      // A list row's line belongs to the row; its disclosure icon takes the rest of its height.
      // An input's clear button is a target of the smallest size a finger hits reliably.
      const high = e.matches('.list-disc') ? target - 1 : e.matches('.field-clear') ? 44 : target;
      const wide = e.matches('.tbtn') ? target : e.matches('.list-disc, .btn, .field-clear') ? 44 : 0;
      if (r.height < high) out.push(`${named(e)} ${r.height}px high`);
      if (r.width < wide) out.push(`${named(e)} ${r.width}px wide`);
      // Rows scroll in their list.
      if (e.closest('.list')) continue;
      if (!whole(e)) {
        if (!scrolls) {
          out.push(`${named(e)} cut off`);
          continue;
        }
        e.scrollIntoView({ block: 'nearest' });
        if (!whole(e)) out.push(`${named(e)} out of reach`);
      }
      if (!tappable(e)) out.push(`${named(e)} covered`);
    }
    // A read-only input is there to be read: all of its text shows.
    const texts = '.btn, .btn-text, .field-label, .list-cell, .form-caption, .fs-title, .label, .field-input[readonly]';
    for (const e of f.querySelectorAll(texts)) {
      if (!shown(e)) continue;
      if (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
        out.push(`${named(e)} "${e.matches('.field-input') ? e.value : e.textContent}" cut`);
    }
    // A select shows its choice on one line, left of its arrow and of a clear button.
    const pen = document.createElement('canvas').getContext('2d');
    for (const e of f.querySelectorAll('select.field-input')) {
      if (!shown(e)) continue;
      const s = getComputedStyle(e);
      pen.font = s.font;
      const clear = e.parentElement.querySelector('.field-clear:not(.hidden)');
      const room = e.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight) - 20 -
        (clear ? clear.getBoundingClientRect().width : 0);
      const chosen = e.selectedOptions[0]?.text ?? '';
      if (pen.measureText(chosen).width > room) out.push(`${named(e)} "${chosen}" cut`);
    }
    f.querySelectorAll('.scroll').forEach((s) => { s.scrollTop = 0; });
    return out;
  }, { scrolls, target, still, rows });
}

export async function fits(page, form, options) {
  assert.deepEqual(await layoutFaults(page, form, options), [], form);
}

// The checks of a walk through a user's screens on `page`: `check(form, what)` adds the faults
// of a form, named by the step, once the server has answered; `done()` asserts that there were
// none and no error of the page. A phone turned sideways (lower than 500 px) is lower than
// some forms, which then scroll.
// In an English or Hungarian session (`lang` "3" or "2") each form's words are checked too
// (words.mjs). `options` of a check go to layoutFaults; a message box is checked by its
// selector, its buttons 44 px targets.
export function layoutWalk(page, { lang } = {}) {
  const scrolls = page.viewportSize().height < 500;
  const faults = [];
  const find = async (form, options) => {
    const found = await layoutFaults(page, form, { scrolls, ...options });
    if (lang === '2' || lang === '3') found.push(...await wordFaults(page, /^[.#[]/.test(form) ? form : sel(form), lang));
    return found;
  };
  return {
    async check(form, what, options = {}) {
      await settled(page);
      let found = await find(form, options);
      if (found.length) {
        // A form still coming in (a busy machine draws late) is not a fault; what a user would
        // meet is still there half a second later.
        await page.waitForTimeout(500);
        await settled(page);
        const again = await find(form, options);
        found = found.filter((f) => again.includes(f));
      }
      for (const f of found) faults.push(`${what}: ${f}`);
    },
    async checkBox(what) {
      await page.waitForSelector('.msg-layer .msgbox');
      await this.check('.msg-layer:last-child .msgbox', what, { target: 44, scrolls: false });
    },
    done() {
      assert.deepEqual(faults, []);
      assert.deepEqual(page.errors, []);
    },
  };
}
