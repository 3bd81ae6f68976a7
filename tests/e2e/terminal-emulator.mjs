// A card terminal for the browser tests: the emulator program (tests/terminal) on a free
// loopback port, scripted per request key and read back.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { build } from './program.mjs';

export async function startTerminal() {
  const t = new Terminal();
  await t.start();
  return t;
}

class Terminal {
  async start() {
    this.proc = spawn(join(build, 'tests/terminal/emulated_terminal'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.answers = [];
    createInterface({ input: this.proc.stdout }).on('line', (l) => this.answers.shift()?.(JSON.parse(l)));
    this.port = (await this.next()).port;
  }

  next() {
    return new Promise((ok) => this.answers.push(ok));
  }

  async send(cmd) {
    const answer = this.next();
    this.proc.stdin.write(JSON.stringify(cmd) + '\n');
    const a = await answer;
    if (a.error) throw new Error(a.error);
    return a;
  }

  identity(vendor, model) {
    return this.send({ identity: { vendor, model } });
  }

  // The next request of `key` gets these pieces (see the pieces below); [] is silence.
  script(key, turn) {
    return this.send({ script: key, turn });
  }

  // The requests received, oldest first: { conn, key, json, raw, ms }.
  async frames() {
    return (await this.send({ frames: true })).frames;
  }

  async keys() {
    return (await this.frames()).map((f) => f.key);
  }

  async stop() {
    if (this.proc.exitCode !== null) return;
    const exited = new Promise((r) => this.proc.once('exit', r));
    this.proc.stdin.end();
    await exited;
  }
}

const service = (params) => ({ method: 'ServiceMessage', step: 0, params, error: false, errorDescription: '' });

// Pieces of a turn, each after `delay` ms.
export const status = (code, delay = 0) => ({ reply: service({ msgType: 'getLastStatMsgCode', LastStatMsgCode: code }), delay });
export const statusText = (text, delay = 0) =>
  ({ reply: service({ msgType: 'getLastStatMsgDescription', LastStatMsgDescription: text }), delay });
export const approval = (issuer = 'VISA', delay = 0) => ({
  reply: {
    method: 'Purchase', step: 0, error: false, errorDescription: '',
    params: {
      amount: '0', approvalCode: 'A1B2C3', invoiceNumber: '000123', issuerName: issuer, merchant: 'M0042',
      pan: '4444********1111', rrn: '312345678901', terminalId: 'T7788',
    },
  },
  delay,
});
export const declined = (description, delay = 0) =>
  ({ reply: { method: 'Purchase', step: 0, params: {}, error: true, errorDescription: description }, delay });

// The payment details text the client builds from an approval.
export const details = (issuer = 'VISA') =>
  `RRN 312345678901| AID A1B2C3| TID 000123| PAN 4444********1111| IssuerName ${issuer}| MerchantID M0042| TerminalID T7788`;
