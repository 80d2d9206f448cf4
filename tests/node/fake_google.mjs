// Starts the C++ fake Google (the program vesk_test_fake_google, built beside the tests):
// its address settings, and the consent of an account as a one-line command.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { fakeProgramPath } from './fake_program.mjs';

export function fakeGoogleProgram() {
  return fakeProgramPath('vesk_test_fake_google', process.env.VESK_FAKE_GOOGLE_BINARY);
}

export async function startCppFakeGoogle() {
  const program = fakeGoogleProgram();
  if (!existsSync(program)) throw new Error(`The fake Google program is not built: ${program}`);
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  let settings;
  const ready = new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`The fake Google exited (${code})`)));
    lines.on('line', (line) => {
      if (line.startsWith('VESK_FAKE_GOOGLE=')) {
        settings = JSON.parse(line.slice('VESK_FAKE_GOOGLE='.length));
        resolve();
      } else {
        waiting.shift()?.(line);
      }
    });
  });
  await ready;
  const ask = (command, prefix) => new Promise((resolve, reject) => {
    waiting.push((line) => (line.startsWith(prefix) ? resolve(line.slice(prefix.length)) : reject(new Error(line))));
    child.stdin.write(`${command}\n`);
  });
  return {
    settings,
    consent: (email, redirectUri) => ask(`code ${email} ${redirectUri}`, 'CODE='),
    accessToken: (email) => ask(`token ${email}`, 'TOKEN='),
    expire: () => ask('expire', 'OK='),
    rotate: () => ask('rotate', 'OK='),
    setTokenDelay: (ms) => ask(`delay ${ms}`, 'OK='),
    grants: async () => Number(await ask('grants', 'GRANTS=')),
    async close() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();
      await exited;
    },
  };
}

// Links `email` to the test user through a Google plug-in of `server`: POST /integrations,
// the fake's consent of that account, and the browser's way back to our callback (which
// must answer its redirect). The consent address, for the scopes it asks.
export async function linkThroughFakeGoogle(server, google, plugin, email = 'ada@example.com') {
  const base = `${server.base}/connectors/${plugin}`;
  const headers = { 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}`, 'Content-Type': 'application/json' };
  const started = await fetch(`${base}/integrations`, {
    method: 'POST', headers, body: JSON.stringify({ callback_url: 'https://app.example/linked' }),
  });
  const body = await started.json();
  if (started.status !== 200) throw new Error(`POST /integrations answered ${started.status}: ${JSON.stringify(body)}`);
  const consent = new URL(body.data.url);
  const code = await google.consent(email, consent.searchParams.get('redirect_uri'));
  const back = await fetch(`${base}/success-authorize-callback?${new URLSearchParams({
    state: consent.searchParams.get('state'), code, scope: 'openid email',
  })}`, { redirect: 'manual' });
  if (back.status !== 307) throw new Error(`The callback answered ${back.status}`);
  return consent;
}
