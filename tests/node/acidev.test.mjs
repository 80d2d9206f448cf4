// The tool-hub plug-ins of `vesk serve`, made from the fake ACI.dev hub's apps, as a
// browser and the official MCP TypeScript SDK client see them: an OAuth2 app linked
// through the hub's consent page, a no-auth app linked at once, and their functions as
// tools run for the caller's linked account. (An app named like a built-in plug-in,
// such as GITHUB, would be skipped: the name is taken.)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { acidevProgram, startFakeAcidev } from './acidev_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const CALLBACK = 'https://app.example/linked';

let hub;
let server;

const http = (method, path, body) => userHttp(server, method, path, body);

describe('the tool-hub plug-ins over HTTP and MCP', { skip: skipUnless(binary, acidevProgram()) }, () => {
  before(async () => {
    hub = await startFakeAcidev();
    await hub.addApp('LINEAR', ['oauth2']);
    await hub.addApp('NOTES', ['no_auth']);
    await hub.addFunction('LINEAR', {
      name: 'LINEAR__CREATE_ISSUE',
      description: 'Create an issue.',
      input_schema: {
        type: 'object',
        properties: { title: { type: 'string' }, body: { type: ['string', 'null'] } },
        required: ['title'],
      },
    });
    await hub.addFunction('NOTES', {
      name: 'NOTES__ADD_NOTE',
      description: 'Add a note.',
      input_schema: { type: 'object', properties: { text: { type: 'string' } }, required: ['text'] },
    });
    const port = await freePort();
    server = await startServer({
      name: 'node-acidev',
      port,
      env: { ...hub.settings(), VESK_API_URL: `http://127.0.0.1:${port}` },
    });
  });
  after(async () => {
    await server?.stop();
    await hub?.close();
  });

  test('a no-auth app links at once and its tool runs over MCP', async () => {
    const linked = await http('POST', '/connectors/notes/integrations', { callback_url: CALLBACK });
    assert.equal(linked.status, 200, JSON.stringify(linked.body));
    assert.deepEqual(linked.body.data, { url: { success: true, message: 'App linked successfully' } });

    const client = await mcpClient(server, 'notes', server.key, 'vesk-node-acidev-tests', server.token);
    try {
      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((tool) => tool.name), ['notes_add_note']);
      assert.equal(tools[0].description, 'Add a note.');
      const result = await client.callTool({ name: 'notes_add_note', arguments: { request: { text: 'hello' } } });
      assert.ok(!result.isError, JSON.stringify(result));
      assert.match(JSON.stringify(result.content), /NOTES__ADD_NOTE/);
      assert.match(JSON.stringify(result.content), /hello/);
    } finally {
      await client.close();
    }
  });

  test('an OAuth2 app links through the hub and failed executions are data', async () => {
    const started = await http('POST', '/connectors/linear/integrations', { callback_url: CALLBACK });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const consent = await fetch(started.body.data.url, { redirect: 'manual' });
    assert.equal(consent.status, 302);
    const back = await fetch(consent.headers.get('location'), { redirect: 'manual' });
    assert.equal(back.status, 307);
    assert.equal(back.headers.get('location'), CALLBACK);

    const made = await http('POST', '/connectors/linear/create_issue', { title: 'Bug', body: null });
    assert.equal(made.status, 200, JSON.stringify(made.body));
    assert.deepEqual(made.body.data, { function: 'LINEAR__CREATE_ISSUE', input: { title: 'Bug' } });

    await hub.failExecution('LINEAR__CREATE_ISSUE', 'rate limited');
    const failed = await http('POST', '/connectors/linear/create_issue', { title: 'Again' });
    assert.equal(failed.body.data, 'Failed to execute tool, error: rate limited');
    const invalid = await http('POST', '/connectors/linear/create_issue', { title: 5 });
    assert.equal(invalid.status, 422);
  });
});
