// The X plug-in of `vesk serve` as a browser and the official MCP TypeScript SDK client
// see it, against the fake X: linking with PKCE, then the tools listed, a recent search
// and a user lookup for the linked account.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { CLIENT_ID, startFakeX, xProgram } from './x_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const CALLBACK = 'https://app.example/linked';

let x;
let server;

const connect = () => mcpClient(server, 'twitter', `${server.key}:${server.token}`, 'vesk-node-twitter-tests');

const http = (method, path, body) => userHttp(server, method, path, body);

describe('the X plug-in over HTTP and MCP', { skip: skipUnless(binary, xProgram()) }, () => {
  before(async () => {
    x = await startFakeX();
    await x.addUser({ id: '11', name: 'Ada Lovelace', username: 'ada', location: 'London' });
    await x.addUser({ id: '22', name: 'Grace Hopper', username: 'grace' });
    await x.addTweet({
      id: '100', text: 'Engines weave algebraic patterns', author_id: '11', conversation_id: '100',
      created_at: '2024-05-01T10:00:00.000Z', lang: 'en',
    });
    await x.addTweet({
      id: '101', text: 'Compilers for everyone', author_id: '22', conversation_id: '101',
      created_at: '2024-05-01T11:00:00.000Z', lang: 'en',
    });
    const port = await freePort();
    server = await startServer({
      name: 'node-twitter',
      port,
      env: { ...x.settings(), VESK_API_URL: `http://127.0.0.1:${port}` },
    });
  });
  after(async () => {
    await server?.stop();
    await x?.close();
  });

  test('links an account through the consent page with PKCE', async () => {
    const started = await http('POST', '/connectors/twitter/integrations', { callback_url: CALLBACK });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const url = new URL(started.body.data.url);
    assert.equal(`${url.origin}${url.pathname}`, `${x.base}/i/oauth2/authorize`);
    assert.equal(url.searchParams.get('client_id'), CLIENT_ID);
    assert.equal(url.searchParams.get('code_challenge_method'), 'S256');
    assert.equal(url.searchParams.get('code_challenge').length, 43);

    await x.nextAccount('ada');
    const consent = await fetch(url, { redirect: 'manual' });
    assert.equal(consent.status, 302);
    const arrived = await fetch(consent.headers.get('location'), { redirect: 'manual' });
    assert.equal(arrived.status, 307);
    assert.equal(arrived.headers.get('location'), CALLBACK);

    const exists = await http('GET', '/connectors/twitter/integration-exists');
    assert.equal(exists.body.data.has_integration, true);
  });

  test('lists the tools, searches and looks users up for the linked account', async () => {
    const client = await connect();
    try {
      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((tool) => tool.name).sort(),
        ['twitter_get_thread', 'twitter_get_tweets', 'twitter_get_users', 'twitter_search']);

      await x.clear();
      const found = await client.callTool({
        name: 'twitter_search',
        arguments: { request: { query: '  algebraic ', lang: 'en', tweet_fields: ['author_id', 'lang'] } },
      });
      assert.equal(found.isError ?? false, false, JSON.stringify(found));
      const page = found.structuredContent.data;
      assert.deepEqual(page.data.map((tweet) => [tweet.id, tweet.author_id, tweet.lang]), [['100', '11', 'en']]);
      assert.equal(page.meta.result_count, 1);
      const [search] = (await x.seen()).requests;
      assert.equal(search.path, '/2/tweets/search/recent');
      assert.deepEqual(Object.fromEntries(search.query).query, 'algebraic lang:en');
      assert.equal(Object.fromEntries(search.query)['tweet.fields'], 'author_id,lang');
      assert.match(search.authorization, /^Bearer \S+$/);

      const one = await client.callTool({
        name: 'twitter_get_users',
        arguments: { request: { username: 'grace', user_fields: ['location'] } },
      });
      assert.equal(one.isError ?? false, false, JSON.stringify(one));
      assert.deepEqual(one.structuredContent.data.data, { id: '22', name: 'Grace Hopper', username: 'grace' });

      const many = await client.callTool({
        name: 'twitter_get_users',
        arguments: { request: { ids: ['11', '99'], user_fields: ['location'] } },
      });
      assert.equal(many.isError ?? false, false, JSON.stringify(many));
      assert.deepEqual(many.structuredContent.data.data,
        [{ id: '11', name: 'Ada Lovelace', username: 'ada', location: 'London' }]);
      assert.equal(many.structuredContent.data.errors[0].resource_id, '99');

      const both = await client.callTool({
        name: 'twitter_get_users',
        arguments: { request: { id: '11', username: 'ada' } },
      });
      assert.equal(both.isError, true);
      assert.match(JSON.stringify(both), /Only one of the four id\(s\) \/ username\(s\) fields must be provided\./);
    } finally {
      await client.close();
    }
  });
});
