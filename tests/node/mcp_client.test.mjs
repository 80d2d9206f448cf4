// The fixture plug-in's MCP server as the official TypeScript SDK client sees it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { startFixtureServer } from './mcp_fixture_server.mjs';

let server;

before(async () => {
  server = await startFixtureServer();
});

after(async () => {
  await server?.stop();
});

async function connect(apiKey) {
  const transport = new StreamableHTTPClientTransport(new URL(server.url), {
    requestInit: { headers: { 'X-Api-Key': apiKey } },
  });
  const client = new Client({ name: 'vesk-node-tests', version: '1.0.0' });
  await client.connect(transport);
  return { client, transport };
}

function resolvePointer(root, ref) {
  assert.ok(ref.startsWith('#/'), `reference ${ref} stays in the schema`);
  return ref
    .slice(2)
    .split('/')
    .reduce((node, step) => (node === undefined ? undefined : node[step]), root);
}

function collectRefs(node, out = []) {
  if (Array.isArray(node)) node.forEach((item) => collectRefs(item, out));
  else if (node && typeof node === 'object') {
    if (typeof node.$ref === 'string') out.push(node.$ref);
    Object.values(node).forEach((value) => collectRefs(value, out));
  }
  return out;
}

describe('the fixture plug-in over MCP', () => {
  test('connects statelessly, lists tools with resolvable schemas and calls one', async () => {
    const { client, transport } = await connect('test-key:user-token');
    try {
      assert.equal(client.getServerVersion().name, 'vesk_fixture');
      assert.equal(transport.protocolVersion, '2025-11-25');
      assert.equal(transport.sessionId, undefined);

      const { tools } = await client.listTools();
      const names = tools.map((tool) => tool.name);
      assert.ok(names.includes('fixture_echo'));
      assert.ok(!names.includes('fixture_add_integration'));
      assert.ok(!names.includes('fixture_hidden'));
      const echo = tools.find((tool) => tool.name === 'fixture_echo');
      assert.equal(echo.description, 'Gives the message back.');
      assert.deepEqual(echo.inputSchema.required, ['request']);
      for (const tool of tools) {
        for (const ref of collectRefs(tool.inputSchema)) {
          assert.ok(resolvePointer(tool.inputSchema, ref), `${tool.name}: ${ref} resolves`);
        }
      }

      const result = await client.callTool({ name: 'fixture_echo', arguments: { request: { message: 'hi', repeat: 2 } } });
      assert.equal(result.isError, false);
      assert.deepEqual(result.structuredContent, {
        data: { message: 'hihi', x_api_key: 'test-key', authorization: 'Bearer user-token' },
        meta: null,
      });
      assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
    } finally {
      await client.close();
    }
  });

  test('a validation failure is a tool error naming the field', async () => {
    const { client } = await connect('test-key');
    try {
      const result = await client.callTool({ name: 'fixture_echo', arguments: { request: { repeat: 9 } } });
      assert.equal(result.isError, true);
      const message = result.structuredContent.error;
      assert.match(message, /validation errors? for fixture_echoArguments/);
      assert.match(message, /request\.message/);
      assert.match(message, /request\.repeat/);
    } finally {
      await client.close();
    }
  });

  test('a rejected key fails the call', async () => {
    const { client } = await connect('not-a-key:user-token');
    try {
      // Listing needs no key; calling does.
      assert.ok((await client.listTools()).tools.length > 0);
      const result = await client.callTool({ name: 'fixture_echo', arguments: { request: { message: 'hi' } } });
      assert.equal(result.isError, true);
      assert.deepEqual(result.structuredContent, { error: 'Invalid API key.' });
      assert.deepEqual(JSON.parse(result.content[0].text), { error: 'Invalid API key.' });
    } finally {
      await client.close();
    }
  });

  test('an unknown tool is a protocol error', async () => {
    const { client } = await connect('test-key');
    try {
      await assert.rejects(client.callTool({ name: 'fixture_nope', arguments: {} }), /Unknown tool: fixture_nope/);
    } finally {
      await client.close();
    }
  });

  test('the endpoint answers the transport rules over the wire', async () => {
    const ping = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' });
    const post = (headers, body = ping) =>
      fetch(server.url, { method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body });

    const stream = await post({ accept: 'text/event-stream' });
    assert.equal(stream.status, 200);
    assert.match(stream.headers.get('content-type'), /^text\/event-stream/);
    assert.equal(await stream.text(), 'event: message\ndata: {"jsonrpc":"2.0","id":1,"result":{}}\n\n');

    const notification = await post(
      { accept: 'application/json, text/event-stream' },
      JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }),
    );
    assert.equal(notification.status, 202);
    assert.equal(await notification.text(), '');

    const foreign = await post({ accept: 'application/json', origin: 'http://evil.example' });
    assert.equal(foreign.status, 403);
    assert.equal((await foreign.json()).error.code, -32000);

    const badVersion = await post({ accept: 'application/json', 'mcp-protocol-version': '1999-01-01' });
    assert.equal(badVersion.status, 400);
    await badVersion.body?.cancel();

    for (const method of ['GET', 'DELETE']) {
      const refused = await fetch(server.url, { method });
      assert.equal(refused.status, 405);
      assert.equal(refused.headers.get('allow'), 'POST');
      await refused.body?.cancel();
    }
  });
});
