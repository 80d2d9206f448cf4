// The C++ fakes built beside the tests, as programs for the Node tests: where each one
// is, and starting one that prints "<label> fake on http://127.0.0.1:<port>" and is
// steered through its /_fake/ routes.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// `envVariable` names the program directly; else it sits in the tests folder of the build
// holding VESK_BINARY (build/test by default).
export function testProgram(name, envVariable) {
  if (process.env[envVariable]) return process.env[envVariable];
  const build = process.env.VESK_BINARY
    ? path.resolve(path.dirname(process.env.VESK_BINARY), '..')
    : path.resolve(here, '..', '..', 'build', 'test');
  return path.join(build, 'tests', name);
}

export async function startFakeProgram(program, label) {
  if (!existsSync(program)) throw new Error(`The fake ${label} program is not built: ${program}`);
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const banner = new RegExp(`${label} fake on (http://127\\.0\\.0\\.1:\\d+)`);
  const base = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`The fake ${label} did not start in time`)), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = banner.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The fake ${label} exited (${code}) before it served`));
    });
  });
  return {
    base,
    control: async (route, body) => {
      const answer = await fetch(`${base}/_fake/${route}`, {
        method: body === undefined ? 'GET' : 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return answer.json();
    },
    async close() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}
