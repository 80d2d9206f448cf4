// Starts the fake GitHub (the C++ program vesk_test_github_server, built beside the
// tests) on a free loopback port and steers it through its /_fake/ routes.
import { startFakeProgram, testProgram } from './fake_program.mjs';

export const CLIENT_ID = 'Iv1.fake0github0app';
export const CLIENT_SECRET = 'fake-github-client-secret';

export const githubProgram = () => testProgram('vesk_test_github_server', 'VESK_GITHUB_FAKE_BINARY');

export async function startFakeGithub() {
  const { base, control, close } = await startFakeProgram(githubProgram(), 'github');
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
    close,
  };
}
