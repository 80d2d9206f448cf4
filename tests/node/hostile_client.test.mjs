// `vesk serve` against clients that send what no well-behaved client does: doubled
// credential fields, a bearer value with a space, bodies at and past the nesting limit on
// both roads, a head whose lines end in bare LF, and bodies past the memory budget. Raw
// sockets, since fetch would merge doubled fields into one.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { binary, startServer, skipUnless } from './vesk_serve.mjs';

let server;
let port;

// Sends raw bytes; resolves with the answers' statuses and bodies once `count` answers
// are whole or the server closes, and whether it closed.
function exchange(bytes, { count = 1, timeout = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let buffer = Buffer.alloc(0);
    const answers = [];
    const started = Date.now();
    const finish = (closed) => {
      clearTimeout(timer);
      socket.destroy();
      resolve({ answers, closed, ms: Date.now() - started });
    };
    const timer = setTimeout(() => reject(new Error(`no answer within ${timeout} ms: ${buffer}`)), timeout);
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (;;) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString();
        const length = Number(/content-length: *(\d+)/i.exec(head)?.[1] ?? 0);
        if (buffer.length < end + 4 + length) return;
        answers.push({ status: Number(head.split(' ')[1]), body: buffer.subarray(end + 4, end + 4 + length).toString() });
        buffer = buffer.subarray(end + 4 + length);
        if (answers.length === count) return finish(false);
      }
    });
    socket.on('close', () => finish(true));
    socket.write(bytes);
  });
}

function post(path, body, headers = []) {
  const lines = [`POST ${path} HTTP/1.1`, 'Host: 127.0.0.1', 'Content-Type: application/json',
    'Accept: application/json, text/event-stream', `Content-Length: ${Buffer.byteLength(body)}`];
  for (const [name, value] of headers) lines.push(`${name}: ${value}`);
  return `${lines.join('\r\n')}\r\n\r\n${body}`;
}

const ping = '{"jsonrpc":"2.0","id":1,"method":"ping"}';
const credentials = () => [['X-Api-Key', server.key], ['Authorization', `Bearer ${server.token}`]];

// A query body `depth` (2 or more) levels deep: the body, its variables, then nested arrays.
function queryOfDepth(depth) {
  const arrays = depth - 2;
  const inside = arrays > 0 ? `"v":${'['.repeat(arrays)}${']'.repeat(arrays)}` : '';
  return `{"query":"SELECT 1","variables":{${inside}}}`;
}

function toolCall(argumentsText) {
  return `{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"sql_query","arguments":${argumentsText}}}`;
}

describe('hostile clients of vesk serve', { skip: skipUnless(binary) }, () => {
  before(async () => {
    server = await startServer({ name: 'node-hostile' });
    port = Number(new URL(server.base).port);
  });
  after(async () => {
    await server?.stop();
  });

  test('a doubled credential or origin field is refused 400, whichever comes first', async () => {
    const cases = [
      ['/sql/mcp', ping, [['Origin', 'http://evil.example'], ['Origin', 'http://localhost']]],
      ['/sql/mcp', ping, [['Origin', 'http://localhost'], ['origin', 'http://evil.example']]],
      ['/connectors/sql/query', queryOfDepth(2), [['X-Api-Key', 'wrong'], ...credentials()]],
      ['/connectors/sql/query', queryOfDepth(2), [...credentials(), ['Authorization', 'Bearer other']]],
      ['/connectors/sql/query', queryOfDepth(2), [...credentials(), ['x-vesk-integration', 'a'], ['X-Vesk-Integration', 'b']]],
    ];
    for (const [path, body, headers] of cases) {
      const { answers } = await exchange(post(path, body, headers));
      assert.equal(answers[0]?.status, 400, `${path} ${JSON.stringify(headers.map(([n]) => n))}: ${answers[0]?.body}`);
      // An MCP endpoint refuses as JSON-RPC does, a route with {"detail": ...}.
      const refusal = JSON.parse(answers[0].body);
      assert.match(path.endsWith('/mcp') ? refusal.error?.message : refusal.detail, /at most one/, answers[0].body);
    }
  });

  test('a bearer value holding a space is refused, the plain one accepted', async () => {
    const plain = await exchange(post('/connectors/sql/query', queryOfDepth(2), credentials()));
    assert.notEqual(plain.answers[0].status, 401, plain.answers[0].body);
    for (const value of [`Bearer Bearer ${server.token}`, `Bearer  ${server.token}`, `Bearer ${server.token} x`]) {
      const { answers } = await exchange(post('/connectors/sql/query', queryOfDepth(2),
        [['X-Api-Key', server.key], ['Authorization', value]]));
      assert.equal(answers[0].status, 401, `${value}: ${answers[0].body}`);
    }
  });

  test('the nesting limit is the same on the route and on its MCP tool', async () => {
    const refusedOnRoute = (answer) => answer.status === 400 && /nested deeper than 64/.test(answer.body);
    const refusedOnMcp = (answer) => answer.status === 400 && JSON.parse(answer.body).error?.code === -32700;
    const mcpKey = [['X-Api-Key', `${server.key}:${server.token}`]];
    for (const [depth, refused] of [[64, false], [65, true]]) {
      const route = await exchange(post('/connectors/sql/query', queryOfDepth(depth), credentials()));
      assert.equal(refusedOnRoute(route.answers[0]), refused, `route, depth ${depth}: ${route.answers[0].body}`);
      const tool = await exchange(post('/sql/mcp', toolCall(`{"request":${queryOfDepth(depth)}}`), mcpKey));
      assert.equal(refusedOnMcp(tool.answers[0]), refused, `tool, depth ${depth}: ${tool.answers[0].body}`);
    }
  });

  test('a head with bare LF line ends is answered 400 at once', async () => {
    const { answers, ms } = await exchange('GET /sql/mcp HTTP/1.1\nHost: 127.0.0.1\n\n');
    assert.equal(answers[0]?.status, 400);
    assert.ok(ms < 2000, `answered after ${ms} ms`);
  });

  test('a body past the memory budget is refused 413 on both roads and the connection serves on', async () => {
    const values = `[${'{},'.repeat(1_100_000)}{}]`;
    const message = `{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":${values}}}`;
    const mcp = await exchange(post('/sql/mcp', message) + post('/sql/mcp', ping), { count: 2, timeout: 20000 });
    assert.deepEqual(mcp.answers.map((answer) => answer.status), [413, 200]);
    // Without a key the small budget applies; with one, the operator's.
    assert.equal(JSON.parse(mcp.answers[0].body).error.message,
      'Payload too large: the JSON would take more than 65536 bytes of memory once parsed, the most for a request '
      + 'without a valid API key. Send it with a valid API key.');
    const keyed = await exchange(post('/sql/mcp', message, [['X-Api-Key', `${server.key}:${server.token}`]]),
      { count: 1, timeout: 20000 });
    assert.equal(keyed.answers[0].status, 413);
    assert.equal(JSON.parse(keyed.answers[0].body).error.message,
      'Payload too large: the JSON would take more than 67108864 bytes of memory once parsed, the limit set by '
      + 'VESK_MAX_JSON_BYTES. Raise VESK_MAX_JSON_BYTES to serve it.');

    const route = await exchange(post('/connectors/sql/query', `{"query":"SELECT 1","variables":{"x":${values}}}`,
      credentials()) + post('/connectors/sql/query', queryOfDepth(2), credentials()), { count: 2, timeout: 20000 });
    assert.equal(route.answers[0].status, 413);
    assert.equal(JSON.parse(route.answers[0].body).detail,
      'JSON body would take more than 67108864 bytes of memory once parsed, the limit set by VESK_MAX_JSON_BYTES. '
      + 'Raise VESK_MAX_JSON_BYTES to serve it.');
    assert.ok(route.answers[1].status > 0 && route.answers[1].status !== 413);
  });
});
