// Two `vesk serve` processes on one Redis and one PostgreSQL, as an operator scales out
// (scripts/services.sh starts both services): right after an account's access token
// stopped working, 16 + 16 calls at once, half over HTTP and half as MCP tools, make
// exactly one renewal at the provider, whose refresh tokens are single-use, and every
// call answers. The store cache of each process is on, so the renewal must read past it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeGoogleProgram, linkThroughFakeGoogle, startCppFakeGoogle } from './fake_google.mjs';
import { ketariProgram, startFakeKetari } from './ketari_fake.mjs';
import { startFakeX, xProgram } from './x_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const REDIS = process.env.VESK_TEST_REDIS_URL;
const POSTGRES = process.env.VESK_TEST_POSTGRES_URL;
const CALLBACK = 'https://app.example/linked';
const PER_PROCESS = 16;

const shared = {
  VESK_REDIS_URL: REDIS,
  VESK_DATABASE_URL: POSTGRES,
  VESK_SECRET_KEY: '000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f',
  VESK_STORE_CACHE_SECONDS: '30',
};

// Two servers on the same store and cache, with the same client and user.
async function startPair(name, settings) {
  const port = await freePort();
  const first = await startServer({
    name: `${name}-${process.pid}-a`, port, env: { ...shared, ...settings, VESK_API_URL: `http://127.0.0.1:${port}` },
  });
  const second = await startServer({ name: `${name}-${process.pid}-b`, env: { ...shared, ...settings }, caller: first });
  return [first, second];
}

// PER_PROCESS calls on each server at once: half POST `path` over HTTP, half the tool
// `tool` over MCP. Each call's outcome as a status (200, or the tool's error text).
async function burst(servers, plugin, path, body, tool, args) {
  const clients = [];
  for (const server of servers) {
    for (let i = 0; i < PER_PROCESS / 2; i += 1) {
      clients.push([server, await mcpClient(server, plugin, `${server.key}:${server.token}`, 'vesk-node-two-processes')]);
    }
  }
  try {
    const calls = [];
    for (const server of servers) {
      for (let i = 0; i < PER_PROCESS / 2; i += 1) {
        calls.push(userHttp(server, 'POST', path, body).then((answer) => (answer.status === 200 ? 200 : JSON.stringify(answer))));
      }
    }
    for (const [, client] of clients) {
      calls.push(client.callTool({ name: tool, arguments: args }).then((result) => (result.isError ? JSON.stringify(result) : 200)));
    }
    return await Promise.all(calls);
  } finally {
    await Promise.all(clients.map(([, client]) => client.close()));
  }
}

const needs = [binary, [REDIS, 'VESK_TEST_REDIS_URL is unset'], [POSTGRES, 'VESK_TEST_POSTGRES_URL is unset']];

describe('two processes renew an account once: ketari', { skip: skipUnless(...needs, ketariProgram()) }, () => {
  let ketari;
  let servers = [];
  before(async () => {
    ketari = await startFakeKetari();
    await ketari.addUser('acme', {
      id: 'u-1', email: 'ada@example.com', username: 'ada', employee: { id: 'e-1', name: 'Ada', salary: 1 },
      roles: [], created_at: '2024-01-01',
    });
    servers = await startPair('two-ketari', ketari.settings());
  });
  after(async () => {
    await Promise.all(servers.map((server) => server.stop()));
    await ketari?.close();
  });

  test('16 + 16 calls on a rejected token make one renewal and all answer', async () => {
    await ketari.signIn('ada@example.com', 'acme');
    const started = await userHttp(servers[0], 'POST', '/connectors/ketari/integrations', { auth_type: 'oauth2', callback_url: CALLBACK });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const consent = await fetch(started.body.data.url, { redirect: 'manual' });
    const arrived = await fetch(consent.headers.get('location'), { redirect: 'manual' });
    assert.equal(arrived.status, 307);
    // Both processes have the record in their store cache.
    for (const server of servers) assert.equal((await userHttp(server, 'POST', '/connectors/ketari/userinfo')).status, 200);

    await ketari.expire();
    await ketari.setDelay(100);
    await ketari.clear();
    const outcomes = await burst(servers, 'ketari', '/connectors/ketari/userinfo', undefined, 'ketari_userinfo', {});
    assert.deepEqual(outcomes, Array(2 * PER_PROCESS).fill(200));
    assert.equal((await ketari.seen()).refreshes, 1);
    await ketari.setDelay(0);
  });
});

describe('two processes renew an account once: X', { skip: skipUnless(...needs, xProgram()) }, () => {
  let x;
  let servers = [];
  before(async () => {
    x = await startFakeX();
    await x.addUser({ id: '11', name: 'Ada Lovelace', username: 'ada' });
    await x.addTweet({ id: '100', text: 'Engines weave algebraic patterns', author_id: '11', conversation_id: '100' });
    servers = await startPair('two-x', x.settings());
  });
  after(async () => {
    await Promise.all(servers.map((server) => server.stop()));
    await x?.close();
  });

  test('16 + 16 calls on a refused token make one renewal and all answer', async () => {
    // Linked without a lifetime: the token is used until X refuses it.
    await x.trimTokenAnswers(['expires_in']);
    await x.nextAccount('ada');
    const started = await userHttp(servers[0], 'POST', '/connectors/twitter/integrations', { callback_url: CALLBACK });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const consent = await fetch(started.body.data.url, { redirect: 'manual' });
    const arrived = await fetch(consent.headers.get('location'), { redirect: 'manual' });
    assert.equal(arrived.status, 307);
    const search = { query: 'algebraic' };
    for (const server of servers) {
      assert.equal((await userHttp(server, 'POST', '/connectors/twitter/tweet_search', search)).status, 200);
    }

    await x.expire();
    await x.setTokenDelay(100);
    const before = (await x.seen()).refreshes;
    const outcomes = await burst(servers, 'twitter', '/connectors/twitter/tweet_search', search, 'twitter_search', { request: search });
    assert.deepEqual(outcomes, Array(2 * PER_PROCESS).fill(200));
    assert.equal((await x.seen()).refreshes - before, 1);
  });
});

describe('two processes renew an account once: Drive', { skip: skipUnless(...needs, fakeGoogleProgram()) }, () => {
  let google;
  let servers = [];
  before(async () => {
    google = await startCppFakeGoogle();
    servers = await startPair('two-drive', google.settings);
  });
  after(async () => {
    await Promise.all(servers.map((server) => server.stop()));
    await google?.close();
  });

  test('16 + 16 calls on a refused token make one grant, and later calls reuse its token', async () => {
    await linkThroughFakeGoogle(servers[0], google, 'google_drive');
    for (const server of servers) {
      assert.equal((await userHttp(server, 'POST', '/connectors/google_drive/search_files', {})).status, 200);
    }
    await google.rotate();
    await google.expire();
    await google.setTokenDelay(100);
    const outcomes = await burst(servers, 'google_drive', '/connectors/google_drive/search_files', {}, 'google_drive_search_files', { request: {} });
    assert.deepEqual(outcomes, Array(2 * PER_PROCESS).fill(200));
    assert.equal(await google.grants(), 1);
    await google.setTokenDelay(0);
    // The renewed token serves the calls after, on either process.
    for (const server of servers) {
      assert.equal((await userHttp(server, 'POST', '/connectors/google_drive/search_files', {})).status, 200);
    }
    assert.equal(await google.grants(), 1);
  });
});
