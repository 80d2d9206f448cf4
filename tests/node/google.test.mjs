// The Google plug-ins of `vesk serve` as a browser and the official MCP TypeScript SDK
// client see them, against a fake Google on loopback: linking an account, user info with
// a refreshed token, the directory groups with the service account, removal.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { GROUPS_SCOPE, startFakeGoogle } from './google_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const MASTER_KEY = 'node-google-master';
const CALLBACK = 'https://app.example/linked';

let google;
let server;

const connect = (plugin, apiKey) => mcpClient(server, plugin, apiKey, 'vesk-node-google-tests');

const http = (method, path, body) => userHttp(server, method, path, body);

// POST /integrations, the consent page, then the browser's way back to our callback.
async function link(email) {
  google.signIn(email);
  const started = await http('POST', '/connectors/google/integrations', { auth_type: 'oauth2', callback_url: CALLBACK });
  assert.equal(started.status, 200, JSON.stringify(started.body));
  const consent = await fetch(started.body.data.url, { redirect: 'manual' });
  assert.equal(consent.status, 302);
  return fetch(consent.headers.get('location'), { redirect: 'manual' });
}

describe('the Google plug-ins over HTTP and MCP', { skip: skipUnless(binary) }, () => {
  before(async () => {
    google = await startFakeGoogle();
    google.addAccount({ id: '7', email: 'ada@example.com', verified_email: true, givenName: 'Ada' });
    const key = google.addServiceAccount('robot@node-fake.iam.gserviceaccount.com');
    google.setGroups('ada@example.com', Array.from({ length: 250 }, (_, i) => ({
      kind: 'admin#directory#group', id: `g${i}`, email: `group${i}@example.com`, name: `Group ${i}`,
      directMembersCount: '3', adminCreated: true, etag: `"e${i}"`,
    })));
    const port = await freePort();
    server = await startServer({
      name: 'node-google',
      port,
      env: {
        ...google.settings(),
        VESK_API_URL: `http://127.0.0.1:${port}`,
        VESK_WHITELISTED_KEYS: MASTER_KEY,
        GOOGLE_SERVICE_ACCOUNT_CREDENTIAL: JSON.stringify(key),
        GOOGLE_SERVICE_ACCOUNT_SUBJECT: 'admin@example.com',
      },
    });
  });
  after(async () => {
    await server?.stop();
    await google?.close();
  });

  test('links an account and answers its user info over MCP, refreshing an expired token', async () => {
    const back = await link('ada@example.com');
    assert.equal(back.status, 307);
    assert.equal(back.headers.get('location'), CALLBACK);
    const exchange = google.requests.filter((sent) => sent.path === '/token').pop();
    assert.equal(new URLSearchParams(exchange.body).get('redirect_uri'),
      `${server.base}/connectors/google/success-authorize-callback`);

    google.expireAccessTokens();
    const client = await connect('google', `${server.key}:${server.token}`);
    try {
      const { tools } = await client.listTools();
      const tool = tools.find((candidate) => candidate.name === 'google_userinfo');
      assert.ok(tool, `tools: ${tools.map((candidate) => candidate.name)}`);
      assert.ok(tool.description.startsWith('Get user information from Google OAuth2 API.'));
      const info = await client.callTool({ name: 'google_userinfo', arguments: {} });
      assert.equal(info.isError, false, JSON.stringify(info));
      assert.equal(info.structuredContent.data.email, 'ada@example.com');
      assert.equal(info.structuredContent.data.given_name, 'Ada');
      const refreshes = google.requests.filter((sent) => sent.path === '/token'
        && new URLSearchParams(sent.body).get('grant_type') === 'refresh_token');
      assert.equal(refreshes.length, 1);
    } finally {
      await client.close();
    }

    const master = await connect('google', MASTER_KEY);
    try {
      const refused = await master.callTool({ name: 'google_userinfo', arguments: {} });
      assert.equal(refused.isError, true);
      assert.equal(refused.structuredContent.error, 'No default Google credential is set for master-key requests on google.');
    } finally {
      await master.close();
    }
  });

  test('pages through the directory groups with the service account', async () => {
    const client = await connect('google_admin', MASTER_KEY);
    try {
      const first = await client.callTool({ name: 'google_admin_list_groups', arguments: { request: { email: 'ada@example.com' } } });
      assert.equal(first.isError, false, JSON.stringify(first));
      assert.equal(first.structuredContent.data.length, 200);
      assert.equal(first.structuredContent.data[0].admin_created, true);
      assert.deepEqual(first.structuredContent.meta, { has_next: true, forwards_cursor: 'page-200' });
      const last = await client.callTool({
        name: 'google_admin_list_groups',
        arguments: { request: { email: 'ada@example.com', cursor: first.structuredContent.meta.forwards_cursor } },
      });
      assert.equal(last.structuredContent.data.length, 50);
      assert.deepEqual(last.structuredContent.meta, { has_next: false, forwards_cursor: null });
      const sent = google.requests.filter((request) => request.path === '/admin/directory/v1/groups');
      assert.deepEqual(sent[0].query, { userKey: 'ada@example.com', maxResults: '200' });
      assert.equal(sent[1].query.pageToken, 'page-200');
      const assertion = google.requests.filter((request) => request.path === '/token').pop();
      const claims = JSON.parse(Buffer.from(new URLSearchParams(assertion.body).get('assertion').split('.')[1], 'base64url'));
      assert.equal(claims.sub, 'admin@example.com');
      assert.equal(claims.scope, GROUPS_SCOPE);
    } finally {
      await client.close();
    }
  });

  test('removal revokes the grant, then the account is gone', async () => {
    const before = google.requests.length;
    const removed = await http('DELETE', '/connectors/google/integrations/ada@example.com');
    assert.deepEqual(removed.body.data, { success: true });
    const revocations = google.requests.slice(before).filter((sent) => sent.path === '/revoke');
    assert.equal(revocations.length, 1);
    assert.ok(revocations[0].query.token.startsWith('1//'), 'the refresh token is revoked');
    assert.equal(revocations[0].body, '');
    assert.equal(google.isActive(revocations[0].query.token), false);
    const exists = await http('GET', '/connectors/google/integration-exists');
    assert.deepEqual(exists.body.data, { has_integration: false });
  });
});
