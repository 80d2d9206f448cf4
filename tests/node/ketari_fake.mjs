// Starts the fake ketari HR service (the C++ program vesk_test_ketari_server, built beside
// the tests) on a free loopback port and steers it through its /_fake/ routes.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const CLIENT_ID = 'ketari-fixture-client';
export const CLIENT_SECRET = 'ketari-fixture-secret';

export function ketariProgram() {
  if (process.env.VESK_KETARI_FAKE_BINARY) return process.env.VESK_KETARI_FAKE_BINARY;
  const build = process.env.VESK_BINARY
    ? path.resolve(path.dirname(process.env.VESK_BINARY), '..')
    : path.resolve(here, '..', '..', 'build', 'test');
  return path.join(build, 'tests', 'vesk_test_ketari_server');
}

export async function startFakeKetari() {
  const program = ketariProgram();
  if (!existsSync(program)) throw new Error(`The fake ketari program is not built: ${program}`);
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('The fake ketari service did not start in time')), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /ketari fake on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The fake ketari service exited (${code}) before it served`));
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
    settings: () => ({
      KETARI_BASE_URL: base,
      KETARI_AUTHORIZATION_URL: `${base}/oauth2/authorize`,
      KETARI_CLIENT_ID: CLIENT_ID,
      KETARI_CLIENT_SECRET: CLIENT_SECRET,
    }),
    addUser: (tenant, user) => control('users', { tenant, user }),
    signIn: (email, tenant) => control('sign-in', { email, tenant }),
    expire: () => control('expire', {}),
    setDelay: (ms) => control('delay', { ms }),
    failNext: (path, status, body, times = 1) => control('fail-next', { path, status, body, times }),
    clear: () => control('clear', {}),
    seen: () => control('requests'),
    async close() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}
