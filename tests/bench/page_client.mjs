// A page of the program spoken to over HTTP as the browser speaks to it (no browser): the page
// request, polls and events, from a loopback address of its own when given (127.0.0.x: every
// such address reaches the program on Linux), with extra page-request headers (a proxy's
// X-Forwarded-For). For benchmarks that play many phones or a script.
import http from 'node:http';

export class PageClient {
  constructor(port, { address, headers = {} } = {}) {
    this.port = port;
    this.address = address;
    this.headers = headers;
    this.agent = new http.Agent({ keepAlive: true, maxSockets: 2, localAddress: address });
    this.applied = 0;
    this.seq = 0;
    this.names = new Map();
    this.seen = {};  // operations taken in, by kind
  }
  request(method, path, body, { agent = this.agent, headers = {} } = {}) {
    return new Promise((ok, fail) => {
      const h = { ...headers };
      if (body) Object.assign(h, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
      const req = http.request({ host: '127.0.0.1', port: this.port, method, path, headers: h, agent,
        localAddress: agent === false ? this.address : undefined }, (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => { text += d; });
        res.on('end', () => ok({ status: res.statusCode, text }));
      });
      req.on('error', fail);
      req.end(body);
    });
  }
  // The page request, on a connection of its own; the page's first operations are taken in.
  async load() {
    const r = await this.request('GET', '/', null, { agent: false, headers: this.headers });
    this.status = r.status;
    if (r.status === 200) {
      const cfg = JSON.parse(/<script id="cfg" type="application\/json">(.*?)<\/script>/s.exec(r.text)[1]);
      this.sid = cfg.sid;
      this.apply(cfg.ops || []);
    }
    return this;
  }
  apply(ops) {
    for (const op of ops || []) {
      this.applied = Math.max(this.applied, op.n);
      this.seen[op.op] = (this.seen[op.op] || 0) + 1;
      if (op.op === 'new') this.file(op.c);
      if (op.op === 'end') this.ended = op;
    }
  }
  file(c) {
    if (c.name) this.names.set(c.name, c.id);
    for (const ch of c.ch || []) this.file(ch);
  }
  // One poll; false once the session is gone.
  async poll() {
    const r = await this.request('GET', `/s/${this.sid}/poll?ack=${this.applied}`);
    const j = JSON.parse(r.text);
    if (j.expired || r.status !== 200) return false;
    this.apply(j.ops);
    return !this.ended;
  }
  // Polls until the named control is on the page.
  async pollFor(name) {
    while (!this.names.has(name)) {
      if (!(await this.poll())) throw new Error(`session ${this.sid} gone while waiting for ${name}`);
    }
    return this.names.get(name);
  }
  // Polls until one more operation of `kind` than now has come.
  async pollForMore(kind) {
    const had = this.seen[kind] || 0;
    while ((this.seen[kind] || 0) <= had) {
      if (!(await this.poll())) throw new Error(`session ${this.sid} gone while waiting for ${kind}`);
    }
  }
  // Sends one event; the HTTP status.
  async event(id, type, args = {}, vals) {
    const ev = { seq: ++this.seq, id, type, args };
    if (vals) ev.vals = vals;
    const r = await this.request('POST', `/s/${this.sid}/ev`, JSON.stringify({ ev: [ev] }));
    if (r.status !== 200) this.seq--;  // not taken: the page sends it again
    return r.status;
  }
  close() {
    this.agent.destroy();
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The program's CPU time so far, in seconds (user + system).
export async function cpuSeconds(pid) {
  const { readFileSync } = await import('node:fs');
  const { execFileSync } = await import('node:child_process');
  const tck = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / tck;
}

export async function rssMb(pid) {
  const { readFileSync } = await import('node:fs');
  return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
}
