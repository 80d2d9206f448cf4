// The code interpreter plug-in of `vesk serve` as the official MCP TypeScript SDK client
// and a plain HTTP caller see it, against the fake E2B sandbox service: a user's own
// sandbox key registered and used, the server's key for master keys, output and files
// coming back as artifacts, and the error result of a refused key.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { API_KEY, e2bProgram, startFakeE2B } from './e2b_fake.mjs';
import { binary, startServer, skipUnless } from './vesk_serve.mjs';

const MASTER_KEY = 'node-ci-master';
const SERVER_SANDBOX_KEY = 'e2b_node_server_key';
const TOOL = 'code_interpreter_execute_code';

let e2b;
let server;

async function connect(apiKey) {
  const transport = new StreamableHTTPClientTransport(new URL(`${server.base}/code_interpreter/mcp`), {
    requestInit: { headers: { 'X-Api-Key': apiKey } },
  });
  const client = new Client({ name: 'vesk-node-code-interpreter-tests', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

async function http(method, path, body, headers = { 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}` }) {
  const answer = await fetch(`${server.base}${path}`, {
    method,
    headers: { ...headers, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: answer.status, body: await answer.json() };
}

describe('the code interpreter plug-in over HTTP and MCP', { skip: skipUnless(binary, e2bProgram()) }, () => {
  before(async () => {
    e2b = await startFakeE2B();
    await e2b.addKey(SERVER_SANDBOX_KEY);
    server = await startServer({
      name: 'node-code-interpreter',
      env: { ...e2b.settings(), VESK_WHITELISTED_KEYS: MASTER_KEY, CODE_INTERPRETER_MASTER_KEY: SERVER_SANDBOX_KEY },
    });
  });
  after(async () => {
    await server?.stop();
    await e2b?.close();
  });

  test('lists the tool with its input schema', async () => {
    const client = await connect(MASTER_KEY);
    try {
      const { tools } = await client.listTools();
      const tool = tools.find((each) => each.name === TOOL);
      assert.ok(tool, JSON.stringify(tools.map((each) => each.name)));
      assert.deepEqual(tool.inputSchema.required, ['request']);
      assert.ok(JSON.stringify(tool.inputSchema).includes('output_dirs'), JSON.stringify(tool.inputSchema));
    } finally {
      await client.close();
    }
  });

  test('a master key runs with the server key and gets the files back as artifacts', async () => {
    await e2b.clear();
    await e2b.addKey(SERVER_SANDBOX_KEY);
    await e2b.script('make()', { stdout: ['made\n', 'two\n'], files: [{ path: '/out/chart.png', content: 'PNG' }] });
    const client = await connect(MASTER_KEY);
    try {
      const result = await client.callTool({
        name: TOOL,
        arguments: { request: { code: 'make()', output_dirs: ['/out'], data_source: [{ a: 1, b: 'x' }], additional_packages: ['numpy'] } },
      });
      assert.equal(result.isError ?? false, false, JSON.stringify(result));
      const data = result.structuredContent.data;
      assert.equal(data.status, 'success');
      assert.equal(data.stdout, 'made\ntwo\n');
      assert.equal(data.artifacts.length, 1);
      assert.equal(data.artifacts[0].name, 'chart.png');
      assert.equal(Buffer.from(data.artifacts[0].data, 'base64').toString(), 'PNG');
      assert.match(data.result, /^Code executed successfully \(status: success\)\./);
    } finally {
      await client.close();
    }
    const [sandbox] = await e2b.sandboxes();
    assert.equal(sandbox.api_key, SERVER_SANDBOX_KEY);
    assert.equal(sandbox.kills, 1);
    assert.deepEqual(sandbox.commands, ["pip install 'pandas' 'numpy'"]);
    assert.equal(sandbox.files['/files/data.csv'], 'a,b\n1,x\n');
  });

  test("a user's registered key runs their code, and a refused key is an error result", async () => {
    await e2b.clear();
    await e2b.addKey(API_KEY);
    const registered = await http('POST', '/connectors/code_interpreter/integrations', {
      auth_type: 'custom',
      configuration: { user_identifier: 'work', api_key: API_KEY },
    });
    assert.equal(registered.status, 200, JSON.stringify(registered.body));
    assert.equal(registered.body.data.result.configuration_name, 'work');

    const client = await connect(`${server.key}:${server.token}`);
    try {
      const ok = await client.callTool({ name: TOOL, arguments: { request: { code: 'print(1)' } } });
      assert.equal(ok.isError ?? false, false, JSON.stringify(ok));
      assert.equal(ok.structuredContent.data.message, 'No new files were created during execution');
      assert.equal((await e2b.sandboxes())[0].api_key, API_KEY);

      await e2b.forgetKey(API_KEY);  // revoked at the service
      const refused = await client.callTool({ name: TOOL, arguments: { request: { code: 'print(1)' } } });
      assert.equal(refused.isError ?? false, false, JSON.stringify(refused));
      const text = refused.structuredContent.data;
      assert.equal(typeof text, 'string');
      assert.equal(text.split('\n').length, 8);
      assert.equal(JSON.parse(text).status, 'error');
      assert.ok(!JSON.stringify(refused).includes(API_KEY));
    } finally {
      await client.close();
    }
  });

  test('a body outside its bounds is refused before any sandbox exists', async () => {
    await e2b.clear();
    const answer = await http('POST', '/connectors/code_interpreter/execute_code', { code: 'x', timeout: 301 }, { 'X-Api-Key': MASTER_KEY });
    assert.equal(answer.status, 422);
    assert.deepEqual(await e2b.sandboxes(), []);
  });
});
