// Starts the fake GitHub (the C++ program vesk_test_github_server, built beside the
// tests) on a free loopback port and steers it through its /_fake/ routes.
import assert from 'node:assert/strict';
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
    // A repository statistic of GitHub's reference, answered 202 `pending` times first.
    addIssueContributions: (login, repository, count) => control('issue-contributions', { login, repository, count }),
    seedStatistics: (owner, repo, kind, pending = 0) => control('statistics', { owner, repo, kind, pending }),
    close,
  };
}

// Links `login` for the test user through GitHub's web flow, as a browser follows it;
// `http(method, path, body)` calls the server as that user. Answers the authorisation address.
export async function linkAccount(github, http, login, callback) {
  await github.signInAs(login);
  const started = await http('POST', '/connectors/github/integrations', { callback_url: callback });
  assert.equal(started.status, 200, JSON.stringify(started.body));
  const url = new URL(started.body.data.url);
  assert.equal(`${url.origin}${url.pathname}`, `${github.base}/login/oauth/authorize`);
  const consent = await fetch(url, { redirect: 'manual' });
  assert.equal(consent.status, 302);
  const arrived = await fetch(consent.headers.get('location'), { redirect: 'manual' });
  assert.equal(arrived.status, 307);
  assert.equal(arrived.headers.get('location'), callback);
  return url;
}
