// A tool hub that names no app while `vesk serve` starts: the server serves without its
// plug-ins, asks the hub again in the background, and mounts them, routes and MCP tools
// alike, once the hub names them, without a restart. App names that are no single path
// segment are skipped.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { acidevProgram, startFakeAcidev } from './acidev_fake.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

let hub;
let server;

const http = (method, path, body) => userHttp(server, method, path, body);

describe('a tool hub that answers late', { skip: skipUnless(binary, acidevProgram()) }, () => {
  before(async () => {
    hub = await startFakeAcidev();  // no app yet: the start-up listing comes back empty
    const port = await freePort();
    server = await startServer({
      name: 'node-acidev-late',
      port,
      env: { ...hub.settings(), VESK_API_URL: `http://127.0.0.1:${port}` },
    });
  });
  after(async () => {
    await server?.stop();
    await hub?.close();
  });

  test('its apps are mounted when it names them, odd names skipped', async () => {
    assert.equal((await http('GET', '/connectors/notes/integration-exists')).status, 404);

    await hub.addApp('NOTES', ['no_auth']);
    await hub.addApp('ODD/APP', ['no_auth']);
    await hub.addApp('Q?X', ['no_auth']);
    await hub.addFunction('NOTES', {
      name: 'NOTES__ADD_NOTE',
      description: 'Add a note.',
      input_schema: { type: 'object', properties: { text: { type: 'string' } }, required: ['text'] },
    });

    // The first try again comes within 5 s.
    const started = Date.now();
    let exists;
    do {
      await sleep(200);
      exists = await http('GET', '/connectors/notes/integration-exists');
    } while (exists.status === 404 && Date.now() - started < 20000);
    assert.equal(exists.status, 200, JSON.stringify(exists.body));

    const linked = await http('POST', '/connectors/notes/integrations', { callback_url: 'https://app.example/linked' });
    assert.equal(linked.status, 200, JSON.stringify(linked.body));
    // The tool routes follow the plug-in's own routes once its tools have loaded.
    let made;
    do {
      made = await http('POST', '/connectors/notes/add_note', { text: 'hello' });
      if (made.status === 404) await sleep(200);
    } while (made.status === 404 && Date.now() - started < 20000);
    assert.equal(made.status, 200, JSON.stringify(made.body));
    assert.match(JSON.stringify(made.body.data), /NOTES__ADD_NOTE/);

    const client = await mcpClient(server, 'notes', server.key, 'vesk-node-acidev-late', server.token);
    try {
      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((tool) => tool.name), ['notes_add_note']);
    } finally {
      await client.close();
    }

    for (const path of ['/connectors/odd/app/integration-exists', '/connectors/odd/integration-exists',
      '/connectors/q%3Fx/integration-exists']) {
      assert.equal((await http('GET', path)).status, 404, path);
    }
  });
});
