// The GitHub resource routes as the official MCP TypeScript SDK client sees them, against
// the fake GitHub with the server's own token (a master key): the tool list, the issue
// search in the request and then from the cache, a board summary whose status names stay
// as written, and a body refused before GitHub is asked.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { githubProgram, startFakeGithub } from './github_fake.mjs';
import { mcpClient } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const MASTER_KEY = 'node-github-routes-master';

let github;
let server;
let client;

const data = (result) => {
  assert.equal(result.isError ?? false, false, JSON.stringify(result));
  return result.structuredContent;
};
const listings = async (path) => (await github.seen()).filter((sent) => sent.path === path).length;

describe('the GitHub resource tools over MCP', { skip: skipUnless(binary, githubProgram()) }, () => {
  before(async () => {
    github = await startFakeGithub();
    await github.addUser('vesk-server', 1);
    const { token } = await github.issueToken('vesk-server');
    const port = await freePort();
    server = await startServer({
      name: 'node-github-routes',
      port,
      env: {
        ...github.settings(),
        GITHUB_API_KEY: token,
        VESK_API_URL: `http://127.0.0.1:${port}`,
        VESK_WHITELISTED_KEYS: MASTER_KEY,
      },
    });
    client = await mcpClient(server, 'github', `${MASTER_KEY}:${server.token}`, 'vesk-node-github-routes');
  });
  after(async () => {
    await client?.close();
    await server?.stop();
    await github?.close();
  });

  test('lists the resource tools under their handler names', async () => {
    const names = (await client.listTools()).tools.map((tool) => tool.name);
    for (const name of ['github_create_issue_handler', 'github_search_all_issues', 'github_github_search_issue',
      'github_get_commits', 'github_search_commits', 'github_get_languages', 'github_search_pr',
      'github_github_search_pr', 'github_list_project_items', 'github_list_projects']) {
      assert.ok(names.includes(name), `${name} in ${names}`);
    }
    assert.ok(names.indexOf('github_create_issue_handler') < names.indexOf('github_list_project_items'));
  });

  test('an issue search runs in the request, then answers from the cache', async () => {
    await github.listIssues('octo', 'alpha', 3);
    const args = { request: { repositories: ['octo/alpha'], since: '2024-3-1', fields: ['number', 'title'] } };
    const first = data(await client.callTool({ name: 'github_search_all_issues', arguments: args }));
    assert.equal(first.meta.total, 3, JSON.stringify(first));
    const listed = await listings('/repos/octo/alpha/issues');
    const again = data(await client.callTool({ name: 'github_search_all_issues', arguments: args }));
    assert.deepEqual(again.data, first.data);
    assert.equal(await listings('/repos/octo/alpha/issues'), listed);
  });

  test('a board summary keeps its status names', async () => {
    await github.addBoard('octo', 3, ['In Progress', 'Done', 'In Progress']);
    const summary = data(await client.callTool({
      name: 'github_list_project_items',
      arguments: { request: { organization: 'octo', number: 3, summarize: true } },
    }));
    assert.equal(summary.data.total_items, 3, JSON.stringify(summary));
    assert.match(JSON.stringify(summary.data), /"In Progress"/);
  });

  test('a body out of bounds is refused before GitHub is asked', async () => {
    const before = (await github.seen()).length;
    const refused = await client.callTool({
      name: 'github_get_commits',
      arguments: { request: { owner: 'octo', repo: 'alpha', per_page: 101 } },
    });
    assert.equal(refused.isError, true, JSON.stringify(refused));
    assert.equal((await github.seen()).length, before);
  });
});
