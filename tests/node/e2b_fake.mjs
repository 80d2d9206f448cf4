// Starts the fake E2B sandbox service (the C++ program vesk_test_e2b_server, built beside
// the tests) on a free loopback port and steers it through its /_fake/ routes.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const API_KEY = 'e2b_fixture_key';

export function e2bProgram() {
  if (process.env.VESK_E2B_FAKE_BINARY) return process.env.VESK_E2B_FAKE_BINARY;
  const build = process.env.VESK_BINARY
    ? path.resolve(path.dirname(process.env.VESK_BINARY), '..')
    : path.resolve(here, '..', '..', 'build', 'test');
  return path.join(build, 'tests', 'vesk_test_e2b_server');
}

export async function startFakeE2B() {
  const program = e2bProgram();
  if (!existsSync(program)) throw new Error(`The fake E2B program is not built: ${program}`);
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('The fake E2B service did not start in time')), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /e2b fake on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The fake E2B service exited (${code}) before it served`));
    });
  });
  const control = async (route, body) => {
    const answer = await fetch(`${base}/_fake/${route}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return answer.json();
  };
  return {
    base,
    settings: () => ({ E2B_API_URL: base, E2B_SANDBOX_URL: base }),
    addKey: (key) => control('keys', { key }),
    forgetKey: (key) => control('forget-key', { key }),
    script: (code, script) => control('script', { code, script }),
    setDelay: (ms) => control('delay', { ms }),
    failNext: (path, status, body, times = 1) => control('fail-next', { path, status, body, times }),
    clear: () => control('clear', {}),
    sandboxes: () => control('sandboxes'),
    async close() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}
