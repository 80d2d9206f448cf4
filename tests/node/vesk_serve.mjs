// `vesk serve` in a child process for the Node tests: a fresh data folder with one client
// and one user token made by the CLI, on a loopback port, stopped with SIGTERM.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const binary = process.env.VESK_BINARY ?? path.resolve(here, '..', '..', 'build', 'test', 'app', 'vesk');

// A suite's `skip` option that says why it is skipped: the reason of the first unmet need
// (a [holds, reason] pair, or a program's path that must exist), false when all are met.
export function skipUnless(...needs) {
  for (const need of needs) {
    if (typeof need === 'string') {
      if (!existsSync(need)) return `${path.basename(need)} is not built (${need})`;
    } else if (!need[0]) {
      return need[1];
    }
  }
  return false;
}

// A loopback port that was free a moment ago, for a server that must know its own address.
// It is taken from below the kernel's ephemeral range, so that no outbound connection of
// this process or another can be handed it before the server listens; the kernel's choice
// only where that range starts too low to leave room.
const handedOut = new Set();

function ephemeralStart() {
  try {
    return Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768;
  } catch {
    return 32768;
  }
}

async function listensOn(port) {
  const probe = createServer();
  const bound = await new Promise((resolve) => {
    probe.once('error', () => resolve(0));
    probe.listen(port, '127.0.0.1', () => resolve(probe.address().port));
  });
  if (bound !== 0) await new Promise((resolve) => probe.close(resolve));
  return bound;
}

export async function freePort() {
  const lowest = 10000;
  const high = ephemeralStart();
  for (let attempt = 0; high - lowest >= 1000 && attempt < 200; attempt += 1) {
    const port = lowest + Math.floor(Math.random() * (high - lowest));
    if (!handedOut.has(port) && (await listensOn(port)) === port) {
      handedOut.add(port);
      return port;
    }
  }
  for (;;) {
    const port = await listensOn(0);
    if (port !== 0 && !handedOut.has(port)) {
      handedOut.add(port);
      return port;
    }
  }
}

// `env` is added to the environment (VESK_WHITELISTED_KEYS is dropped unless given);
// `port` 0 lets the server choose. `caller` ({ key, token } of a server on the same store)
// reuses that client and user instead of making new ones.
export async function startServer({ name = 'node', env: extra = {}, port = 0, caller } = {}) {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), `vesk-${name}-`));
  // The CLI writes where the server reads (VESK_DATABASE_URL among `env`).
  const cli = (...words) => execFileSync(binary, [...words, '--data-dir', dataDir], {
    encoding: 'utf8', env: { ...process.env, ...extra },
  }).trim();
  let { key, token } = caller ?? {};
  if (!caller) {
    key = cli('client', 'create', name);
    // The CLI prints "user_id=..." and "token=..." lines; older builds printed the bare token last.
    const issued = cli('user', 'create', 'alice@example.com', '--client-key', key).split('\n').map((line) => line.trim());
    token = (issued.find((line) => line.startsWith('token=')) ?? `token=${issued.pop()}`).slice('token='.length);
  }
  const env = { ...process.env, VESK_LOG_LEVEL: 'info' };
  delete env.VESK_WHITELISTED_KEYS;
  Object.assign(env, extra);
  const child = spawn(binary, ['serve', '--host', '127.0.0.1', '--port', String(port), '--data-dir', dataDir], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const bound = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`vesk serve did not start: ${seen}`)), 30000);
    child.stderr.on('data', (chunk) => {
      seen += chunk;
      const match = /on http:\/\/127\.0\.0\.1:(\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`vesk serve exited (${code}): ${seen}`));
    });
  });
  child.stderr.resume();
  return {
    base: `http://127.0.0.1:${bound}`,
    key,
    token,
    dataDir,
    alive: () => child.exitCode === null && child.signalCode === null,
    async stop() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
