// The GitHub statistics routes as the official MCP SDK client and plain HTTP see them,
// against the fake GitHub: GitHub's 202 while it computes, then its data; contribution
// statistics keyed by login; bodies the request model or the route refuses.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { githubProgram, linkAccount, startFakeGithub } from './github_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

let github;
let server;

const http = (method, path, body) => userHttp(server, method, path, body);

describe('the GitHub statistics over HTTP and MCP', { skip: skipUnless(binary, githubProgram()) }, () => {
  before(async () => {
    github = await startFakeGithub();
    await github.addUser('OctoCat', 583231);
    await github.addIssueContributions('OctoCat', 'octo/hello', 2);
    const port = await freePort();
    server = await startServer({
      name: 'node-github-statistics',
      port,
      env: { ...github.settings(), VESK_API_URL: `http://127.0.0.1:${port}` },
    });
    await linkAccount(github, http, 'OctoCat', 'https://app.example/linked');
  });
  after(async () => {
    await server?.stop();
    await github?.close();
  });

  test('GitHub\'s 202 reaches HTTP as 202 with null data and MCP as no error, then the data', async () => {
    await github.seedStatistics('octo', 'hello', 'participation', 1);
    const repo = { owner: 'octo', repo: 'hello' };
    const computing = await http('POST', '/connectors/github/get_weekly_commit_count', repo);
    assert.equal(computing.status, 202, JSON.stringify(computing.body));
    assert.deepEqual(computing.body, { data: null, meta: null });

    await github.seedStatistics('octo', 'hello', 'commit_activity', 1);
    const client = await mcpClient(server, 'github', `${server.key}:${server.token}`, 'vesk-node-github-statistics');
    try {
      const pending = await client.callTool({ name: 'github_get_commit_activity', arguments: { request: repo } });
      assert.equal(pending.isError ?? false, false, JSON.stringify(pending));
      const ready = await client.callTool({ name: 'github_get_commit_activity', arguments: { request: repo } });
      assert.equal(ready.isError ?? false, false, JSON.stringify(ready));
      assert.match(JSON.stringify(ready), /total\W+89/);

      const statistics = await client.callTool({
        name: 'github_get_user_contribution_statistics',
        arguments: { request: { username: 'OctoCat', since: '2024-01-01', until: '2024-12-31', statistics: ['issue'] } },
      });
      assert.equal(statistics.isError ?? false, false, JSON.stringify(statistics));
      // The login is a key of the answer and keeps its case.
      assert.match(JSON.stringify(statistics), /"OctoCat\\?"/);
      assert.match(JSON.stringify(statistics), /issues_stats/);

      const refusals = [
        [{ since: '2024-01-01', until: '2024-12-31' }, /Either username or organization must be provided/],
        [{ username: 'OctoCat', until: '2024-12-31' }, /since is required/],
        [{ username: 'OctoCat', since: '2024-01-01', until: '2024-12-31', statistics: ['COMMIT'] }, /statistics/],
      ];
      for (const [body, text] of refusals) {
        const refused = await client.callTool({ name: 'github_get_user_contribution_statistics', arguments: { request: body } });
        assert.equal(refused.isError, true, JSON.stringify(refused));
        assert.match(JSON.stringify(refused), text);
      }
    } finally {
      await client.close();
    }
    const asked = (await github.seen()).filter((sent) => sent.path.startsWith('/repos/octo/hello/stats/'));
    assert.deepEqual(asked.map((sent) => sent.path), [
      '/repos/octo/hello/stats/participation',
      '/repos/octo/hello/stats/commit_activity',
      '/repos/octo/hello/stats/commit_activity',
    ]);
  });
});
