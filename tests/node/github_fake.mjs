// Starts the fake GitHub (the C++ program vesk_test_github_server, built beside the
// tests) on a free loopback port and steers it through its /_fake/ routes.
import { fakeProgramPath, startFakeProgram } from './fake_program.mjs';

export const CLIENT_ID = 'Iv1.fake0github0app';
export const CLIENT_SECRET = 'fake-github-client-secret';

export function githubProgram() {
  return fakeProgramPath('vesk_test_github_server', process.env.VESK_GITHUB_FAKE_BINARY);
}

export async function startFakeGithub() {
  const { base, control, close } = await startFakeProgram(githubProgram(), 'github', 'GitHub');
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
    listIssues: (owner, repo, count) => control('listed-issues', { owner, repo, count }),
    addBoard: (org, number, statuses) => control('board', { org, number, statuses }),
    issueToken: (login) => control('token', { login }),
    close,
  };
}
