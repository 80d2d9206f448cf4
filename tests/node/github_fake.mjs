// Starts the fake GitHub (the C++ program vesk_test_github_server, built beside the
// tests) on a free loopback port and steers it through its /_fake/ routes.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const CLIENT_ID = 'Iv1.fake0github0app';
export const CLIENT_SECRET = 'fake-github-client-secret';

export function githubProgram() {
  if (process.env.VESK_GITHUB_FAKE_BINARY) return process.env.VESK_GITHUB_FAKE_BINARY;
  const build = process.env.VESK_BINARY
    ? path.resolve(path.dirname(process.env.VESK_BINARY), '..')
    : path.resolve(here, '..', '..', 'build', 'test');
  return path.join(build, 'tests', 'vesk_test_github_server');
}

export async function startFakeGithub() {
  const program = githubProgram();
  if (!existsSync(program)) throw new Error(`The fake GitHub program is not built: ${program}`);
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('The fake GitHub did not start in time')), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /github fake on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The fake GitHub exited (${code}) before it served`));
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
      GITHUB_API_URL: base,
      GITHUB_GRAPHQL_URL: `${base}/graphql`,
      GITHUB_WEB_URL: base,
      GITHUB_CLIENT_ID: CLIENT_ID,
      GITHUB_CLIENT_SECRET: CLIENT_SECRET,
    }),
    addUser: (login, id) => control('users', { login, id }),
    signInAs: (login) => control('next-login', { login }),
    seen: () => control('requests'),
    async close() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}
