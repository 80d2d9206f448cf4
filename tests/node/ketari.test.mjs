// The ketari plug-in of `vesk serve` as a browser and the official MCP TypeScript SDK
// client see it, against the fake ketari service: linking with the tenant of the
// redirect, the tool ketari_userinfo with a rejected token renewed once, also for
// callers racing, the default credential of master keys, and removal.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { CLIENT_ID, ketariProgram, startFakeKetari } from './ketari_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const MASTER_KEY = 'node-ketari-master';
const CALLBACK = 'https://app.example/linked';
const ADA = {
  id: 'u-1',
  email: 'ada@example.com',
  username: 'ada',
  employee: { id: 'e-1', name: 'Ada Lovelace', salary: 1 },
  roles: [{ id: 'r-1', name: 'admin', active: true, since: '2020' }],
  created_at: '2024-01-01',
};

let ketari;
let server;

const connect = (apiKey) => mcpClient(server, 'ketari', apiKey, 'vesk-node-ketari-tests');

const http = (method, path, body) => userHttp(server, method, path, body);

const refreshes = async () => (await ketari.seen()).refreshes;

describe('the ketari plug-in over HTTP and MCP', { skip: skipUnless(binary, ketariProgram()) }, () => {
  before(async () => {
    ketari = await startFakeKetari();
    await ketari.addUser('acme', ADA);
    const port = await freePort();
    server = await startServer({
      name: 'node-ketari',
      port,
      env: { ...ketari.settings(), VESK_API_URL: `http://127.0.0.1:${port}`, VESK_WHITELISTED_KEYS: MASTER_KEY },
    });
  });
  after(async () => {
    await server?.stop();
    await ketari?.close();
  });

  test('links an account with the tenant of the redirect', async () => {
    await ketari.signIn('ada@example.com', 'acme');
    const started = await http('POST', '/connectors/ketari/integrations', { auth_type: 'oauth2', callback_url: CALLBACK });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const url = new URL(started.body.data.url);
    assert.equal(`${url.origin}${url.pathname}`, `${ketari.base}/oauth2/authorize`);
    assert.deepEqual([...url.searchParams.keys()], ['response_type', 'client_id', 'redirect_uri', 'scope', 'state']);
    assert.equal(url.searchParams.get('client_id'), CLIENT_ID);
    assert.equal(url.searchParams.get('scope'), 'all');

    const consent = await fetch(url, { redirect: 'manual' });
    assert.equal(consent.status, 302);
    const back = new URL(consent.headers.get('location'));
    assert.equal(back.searchParams.get('tenant'), 'acme');
    const arrived = await fetch(back, { redirect: 'manual' });
    assert.equal(arrived.status, 307);
    assert.equal(arrived.headers.get('location'), CALLBACK);

    const exists = await http('GET', '/connectors/ketari/integration-exists');
    assert.equal(exists.body.data.has_integration, true);
  });

  test('answers ketari_userinfo with the record as UserInfo, renewing a rejected token once', async () => {
    const client = await connect(`${server.key}:${server.token}`);
    try {
      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((tool) => tool.name), ['ketari_userinfo']);
      assert.match(tools[0].description, /^Get user information from Ketari\./);

      const expected = {
        id: 'u-1',
        email: 'ada@example.com',
        username: 'ada',
        employee: { id: 'e-1', name: 'Ada Lovelace' },
        roles: [{ id: 'r-1', name: 'admin', active: true }],
      };
      const first = await client.callTool({ name: 'ketari_userinfo', arguments: {} });
      assert.equal(first.isError ?? false, false, JSON.stringify(first));
      assert.deepEqual(first.structuredContent.data, expected);

      await ketari.expire();
      await ketari.clear();
      const renewed = await client.callTool({ name: 'ketari_userinfo', arguments: {} });
      assert.deepEqual(renewed.structuredContent.data, expected);
      const { requests } = await ketari.seen();
      assert.deepEqual(requests.map((sent) => sent.path), ['/v1/users/me', '/oauth/token', '/v1/users/me']);
      assert.equal(requests[1].headers.tenant, 'acme');
      assert.match(requests[1].body, /^grant_type=refresh_token&refresh_token=/);
    } finally {
      await client.close();
    }
  });

  test('callers racing on a rejected token make one refresh', async () => {
    const clients = await Promise.all(Array.from({ length: 8 }, () => connect(`${server.key}:${server.token}`)));
    try {
      await ketari.setDelay(20);
      await ketari.expire();
      await ketari.clear();
      const results = await Promise.all(clients.map((client) => client.callTool({ name: 'ketari_userinfo', arguments: {} })));
      for (const result of results) assert.equal(result.structuredContent.data.email, 'ada@example.com');
      assert.equal(await refreshes(), 1);
    } finally {
      await ketari.setDelay(0);
      await Promise.all(clients.map((client) => client.close()));
    }
  });

  test('a refresh answer without access token keeps the account', async () => {
    await ketari.expire();
    await ketari.failNext('/oauth/token', 200, JSON.stringify({ token_type: 'Bearer' }));
    const failed = await http('POST', '/connectors/ketari/userinfo');
    assert.equal(failed.status, 502);
    assert.equal(failed.body.detail, 'Failed to automatically refresh integration token. Errors: Invalid or expired token');
    const again = await http('POST', '/connectors/ketari/userinfo');
    assert.equal(again.status, 200, JSON.stringify(again.body));
  });

  test('a master key without a default credential gets a clear error, and removal calls nothing', async () => {
    const master = await connect(MASTER_KEY);
    try {
      const result = await master.callTool({ name: 'ketari_userinfo', arguments: {} });
      assert.equal(result.isError, true);
      assert.match(JSON.stringify(result.structuredContent), /No default Ketari credential is set/);
    } finally {
      await master.close();
    }
    await ketari.clear();
    const removed = await http('DELETE', '/connectors/ketari/integrations/ada@example.com_acme');
    assert.deepEqual(removed.body.data, { success: true });
    assert.equal((await ketari.seen()).requests.length, 0);
    const none = await http('POST', '/connectors/ketari/userinfo');
    assert.equal(none.status, 404);
  });
});
