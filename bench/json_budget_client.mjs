// The hostile client of json_budget.sh: sends `count` bodies of `mib` MiB at once, each
// {"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":[{},{},...]}}, on connections of
// their own, then one small request on each connection to show it still serves. Prints
// one JSON line: the statuses, the slowest answer's seconds and whether every connection
// served its second request.
import net from 'node:net';

const [port, path, count, mib, ...headerArgs] = process.argv.slice(2);
const headers = headerArgs.map((pair) => pair.split('=', 2));

function hostileBody(bytes) {
  const head = '{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":[';
  const tail = '{}]}}';
  const items = Math.max(0, Math.floor((bytes - head.length - tail.length) / 3));
  return head + '{},'.repeat(items) + tail;
}

function request(body) {
  const lines = [`POST ${path} HTTP/1.1`, 'Host: 127.0.0.1', 'Content-Type: application/json',
    'Accept: application/json, text/event-stream', `Content-Length: ${Buffer.byteLength(body)}`];
  for (const [name, value] of headers) lines.push(`${name}: ${value}`);
  return `${lines.join('\r\n')}\r\n\r\n${body}`;
}

// Reads whole answers off one socket: resolves each with its status once its body is in.
function answers(socket) {
  let buffer = Buffer.alloc(0);
  const waiting = [];
  socket.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0 || waiting.length === 0) return;
      const head = buffer.subarray(0, end).toString();
      const length = Number(/content-length: *(\d+)/i.exec(head)?.[1] ?? 0);
      if (buffer.length < end + 4 + length) return;
      buffer = buffer.subarray(end + 4 + length);
      waiting.shift().resolve(Number(head.split(' ')[1]));
    }
  });
  socket.on('close', () => { while (waiting.length) waiting.shift().resolve(0); });
  return () => new Promise((resolve) => waiting.push({ resolve }));
}

async function one(body) {
  const socket = net.connect(Number(port), '127.0.0.1');
  socket.on('error', () => {});
  await new Promise((resolve) => socket.once('connect', resolve));
  const next = answers(socket);
  const started = process.hrtime.bigint();
  const first = next();
  socket.write(request(body));
  const status = await first;
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const second = next();
  socket.write(request('{"jsonrpc":"2.0","id":2,"method":"ping"}'));
  const followUp = await second;
  socket.destroy();
  return { status, seconds, followUp };
}

const body = hostileBody(Number(mib) * 1024 * 1024);
const results = await Promise.all(Array.from({ length: Number(count) }, () => one(body)));
console.log(JSON.stringify({
  statuses: [...new Set(results.map((r) => r.status))],
  slowest_seconds: Math.max(...results.map((r) => r.seconds)).toFixed(2),
  follow_up: [...new Set(results.map((r) => r.followUp))],
}));
