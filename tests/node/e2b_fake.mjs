// Starts the fake E2B sandbox service (the C++ program vesk_test_e2b_server, built beside
// the tests) on a free loopback port and steers it through its /_fake/ routes.
import { fakeProgramPath, startFakeProgram } from './fake_program.mjs';

export const API_KEY = 'e2b_fixture_key';

export function e2bProgram() {
  return fakeProgramPath('vesk_test_e2b_server', process.env.VESK_E2B_FAKE_BINARY);
}

export async function startFakeE2B() {
  const { base, control, close } = await startFakeProgram(e2bProgram(), 'e2b', 'E2B');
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
    close,
  };
}
