// Starts the fake ketari HR service (the C++ program vesk_test_ketari_server, built beside
// the tests) on a free loopback port and steers it through its /_fake/ routes.
import { fakeProgramPath, startFakeProgram } from './fake_program.mjs';

export const CLIENT_ID = 'ketari-fixture-client';
export const CLIENT_SECRET = 'ketari-fixture-secret';

export function ketariProgram() {
  return fakeProgramPath('vesk_test_ketari_server', process.env.VESK_KETARI_FAKE_BINARY);
}

export async function startFakeKetari() {
  const { base, control, close } = await startFakeProgram(ketariProgram(), 'ketari', 'ketari');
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
    close,
  };
}
