// The client of json_tree_budget.sh: sends `count` JSON-RPC pings at once, each on a
// connection of its own, whose params hold `mib` MiB of one shape: "numbers" ([1,2,...]),
// "objects" ([{"id":1},...]) or "string" (one long text). Prints one JSON line: each
// status with how many answers had it, and the distinct refusal texts.
import net from 'node:net';

const [port, path, count, mib, shape, ...headerArgs] = process.argv.slice(2);
const headers = headerArgs.map((pair) => pair.split('=', 2));

function values(bytes) {
  if (shape === 'string') return `"${'s'.repeat(bytes)}"`;
  const item = shape === 'numbers' ? (i) => String(i % 1000) : (i) => `{"id":${i % 1000}}`;
  const parts = [];
  let size = 2;
  for (let i = 0; size < bytes; ++i) {
    const text = item(i);
    parts.push(text);
    size += text.length + 1;
  }
  return `[${parts.join(',')}]`;
}

function request(body) {
  const lines = [`POST ${path} HTTP/1.1`, 'Host: 127.0.0.1', 'Content-Type: application/json',
    'Accept: application/json, text/event-stream', `Content-Length: ${Buffer.byteLength(body)}`,
    'Connection: close'];
  for (const [name, value] of headers) lines.push(`${name}: ${value}`);
  return `${lines.join('\r\n')}\r\n\r\n${body}`;
}

function one(body) {
  return new Promise((resolve) => {
    const socket = net.connect(Number(port), '127.0.0.1');
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    socket.on('close', () => {
      const answer = Buffer.concat(chunks).toString();
      const status = Number(answer.split(' ')[1] ?? 0);
      const text = answer.slice(answer.indexOf('\r\n\r\n') + 4);
      let detail = '';
      try {
        const parsed = JSON.parse(text);
        detail = parsed.detail ?? parsed.error?.message ?? '';
      } catch { detail = text.slice(0, 120); }
      const retry = /retry-after: *(\d+)/i.exec(answer)?.[1];
      resolve({ status, detail: status === 200 ? '' : `${detail}${retry ? ` [Retry-After ${retry}]` : ''}` });
    });
    socket.on('connect', () => socket.write(request(body)));
  });
}

const body = `{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":${values(Number(mib) * 1024 * 1024)}}}`;
const results = await Promise.all(Array.from({ length: Number(count) }, () => one(body)));
const statuses = {};
for (const r of results) statuses[r.status] = (statuses[r.status] ?? 0) + 1;
console.log(JSON.stringify({ statuses, refusals: [...new Set(results.map((r) => r.detail).filter(Boolean))] }));
