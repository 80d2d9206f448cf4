// The GitHub plug-in of `vesk serve` as a browser and the official MCP TypeScript SDK
// client see it, against the fake GitHub: two accounts linked through GitHub's web flow,
// then the admin revocation over MCP, refused for a user's key and done for a master key.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { CLIENT_ID, githubProgram, linkAccount, startFakeGithub } from './github_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const MASTER_KEY = 'node-github-master';
const CALLBACK = 'https://app.example/linked';

let github;
let server;

const connect = (apiKey) => mcpClient(server, 'github', apiKey, 'vesk-node-github-tests');

const http = (method, path, body) => userHttp(server, method, path, body);

async function link(login) {
  const url = await linkAccount(github, http, login, CALLBACK);
  assert.deepEqual([...url.searchParams.keys()], ['client_id', 'redirect_uri', 'scope', 'state']);
  assert.equal(url.searchParams.get('client_id'), CLIENT_ID);
  assert.match(url.search, /&scope=repo\+project\+read%3Auser\+read%3Aorg&/);
}

const revocations = async () => (await github.seen()).filter((sent) => sent.method === 'DELETE');

describe('the GitHub plug-in over HTTP and MCP', { skip: skipUnless(binary, githubProgram()) }, () => {
  before(async () => {
    github = await startFakeGithub();
    await github.addUser('octocat', 583231);
    await github.addUser('hubot', 480938);
    const port = await freePort();
    server = await startServer({
      name: 'node-github',
      port,
      env: { ...github.settings(), VESK_API_URL: `http://127.0.0.1:${port}`, VESK_WHITELISTED_KEYS: MASTER_KEY },
    });
  });
  after(async () => {
    await server?.stop();
    await github?.close();
  });

  test('links two accounts through GitHub\'s web flow', async () => {
    await link('octocat');
    await link('hubot');
    const exists = await http('GET', '/connectors/github/integration-exists');
    assert.equal(exists.body.data.has_integration, true, JSON.stringify(exists.body));
    const logins = (await github.seen()).filter((sent) => sent.path === '/user');
    assert.equal(logins.length, 2);
  });

  test('the admin revocation over MCP: refused for a user\'s key, every grant revoked for a master key', async () => {
    const user = await connect(`${server.key}:${server.token}`);
    try {
      const { tools } = await user.listTools();
      assert.ok(tools.some((tool) => tool.name === 'github_revoke_integrations'), JSON.stringify(tools));
      const refused = await user.callTool({ name: 'github_revoke_integrations', arguments: {} });
      assert.equal(refused.isError, true);
      assert.match(JSON.stringify(refused), /you are not allowed to access this endpoint/);
      assert.equal((await revocations()).length, 0);
    } finally {
      await user.close();
    }

    const master = await connect(`${MASTER_KEY}:${server.token}`);
    try {
      const done = await master.callTool({ name: 'github_revoke_integrations', arguments: {} });
      assert.equal(done.isError ?? false, false, JSON.stringify(done));
      assert.match(JSON.stringify(done.structuredContent ?? done.content), /"ok"|\bok\b/);
      const revoked = await revocations();
      assert.deepEqual(revoked.map((sent) => sent.path), [
        `/applications/${CLIENT_ID}/grant`,
        `/applications/${CLIENT_ID}/grant`,
      ]);
      const again = await master.callTool({ name: 'github_revoke_integrations', arguments: {} });
      assert.match(JSON.stringify(again), /no integrations found/);
    } finally {
      await master.close();
    }
    const exists = await http('GET', '/connectors/github/integration-exists');
    assert.equal(exists.body.data.has_integration, false);
  });
});
