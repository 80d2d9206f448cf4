// The SQL plug-in of `vesk serve` as the official MCP TypeScript SDK client sees it,
// against the real PostgreSQL and MariaDB servers that scripts/test starts.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { binary, startServer, skipUnless } from './vesk_serve.mjs';

const databases = [
  ['PostgreSQL', process.env.VESK_TEST_POSTGRES_URL],
  ['MariaDB', process.env.VESK_TEST_MYSQL_URL],
].filter(([, url]) => url);

let server;

async function register(configuration) {
  const answer = await fetch(`${server.base}/connectors/sql/integrations`, {
    method: 'POST',
    headers: { 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ auth_type: 'custom', configuration }),
  });
  return { status: answer.status, body: await answer.json() };
}

async function connect() {
  const transport = new StreamableHTTPClientTransport(new URL(`${server.base}/sql/mcp`), {
    requestInit: { headers: { 'X-Api-Key': `${server.key}:${server.token}` } },
  });
  const client = new Client({ name: 'vesk-node-sql-tests', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

describe('the SQL plug-in over MCP', { skip: skipUnless([databases.length > 0, 'VESK_TEST_POSTGRES_URL and VESK_TEST_MYSQL_URL are unset'], binary) }, () => {
  before(async () => {
    server = await startServer({ name: 'node-sql' });
  });
  after(async () => {
    await server?.stop();
  });

  test('lists the sql_query tool with its description', async () => {
    const client = await connect();
    try {
      const { tools } = await client.listTools();
      const tool = tools.find((candidate) => candidate.name === 'sql_query');
      assert.ok(tool, `tools: ${tools.map((candidate) => candidate.name)}`);
      assert.ok(tool.description.startsWith('Handles the POST request to execute an SQL query.'));
      assert.ok(!tools.some((candidate) => candidate.name.includes('integration')));
    } finally {
      await client.close();
    }
  });

  for (const [name, url] of databases) {
    test(`runs bound queries on ${name}`, async () => {
      const identifier = `node-${name}`;
      const registered = await register({ url, identifier });
      assert.equal(registered.status, 200, JSON.stringify(registered.body));
      assert.deepEqual(registered.body.data.result.configuration_name, identifier);

      const client = await connect();
      try {
        // The SDK passes no x-vesk-integration header: the first integration is the
        // selected one, so each database is reached through its own call below.
        const select = await fetch(`${server.base}/connectors/sql/integrations/${identifier}`, {
          method: 'POST',
          headers: { 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}` },
        });
        assert.deepEqual((await select.json()).data, { success: true });

        const result = await client.callTool({
          name: 'sql_query',
          arguments: { request: { query: "SELECT :n AS n, ':not' AS literal", variables: { n: 41 } } },
        });
        assert.equal(result.isError, false, JSON.stringify(result));
        assert.deepEqual(result.structuredContent, { data: [{ n: 41, literal: ':not' }], meta: null });

        const failed = await client.callTool({ name: 'sql_query', arguments: { request: { query: 'SELECT * FROM no_such_table' } } });
        // A failed handler answers the object {"error": message}, its JSON text as the content.
        assert.equal(failed.isError, true);
        assert.match(failed.structuredContent.error, /^Database error: /);
        assert.deepEqual(JSON.parse(failed.content[0].text), failed.structuredContent);

        const invalid = await client.callTool({ name: 'sql_query', arguments: { request: { variables: {} } } });
        assert.equal(invalid.isError, true);
      } finally {
        await client.close();
      }
    });
  }
});
