// A fake service that is a C++ program built beside the tests: where it is, how it is
// started (it prints "<name> fake on http://127.0.0.1:<port>"), steered through its
// /_fake/ routes and stopped.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// `override` (an environment variable's value) wins; otherwise the program in the build's tests/.
export function fakeProgramPath(programName, override) {
  if (override) return override;
  const build = process.env.VESK_BINARY
    ? path.resolve(path.dirname(process.env.VESK_BINARY), '..')
    : path.resolve(here, '..', '..', 'build', 'test');
  return path.join(build, 'tests', programName);
}

// The running program: its base address, `control(route, body)` and `close()`.
export async function startFakeProgram(program, name, label) {
  if (!existsSync(program)) throw new Error(`The fake ${label} program is not built: ${program}`);
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const pattern = new RegExp(`${name} fake on (http:\\/\\/127\\.0\\.0\\.1:\\d+)`);
  const base = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`The fake ${label} service did not start in time`)), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = pattern.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The fake ${label} service exited (${code}) before it served`));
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
  const close = async () => {
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  };
  return { base, control, close };
}
