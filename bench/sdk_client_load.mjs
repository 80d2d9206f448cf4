// Load from the official TypeScript SDK's own client, which paces as agents do (each call
// waits for its answer, then the client's own work before the next): CONNECTIONS clients,
// each a StreamableHTTPClientTransport calling the trivial echo tool in a loop for
// SECONDS, or (with "route") plain keep-alive fetch POSTs of the same echo as the
// enveloped HTTP route. Prints one line: "calls_per_second p50_ms p99_ms errors".
//   node bench/sdk_client_load.mjs URL CONNECTIONS SECONDS [mcp|route] [PROCESSES]
// With PROCESSES above 1 the connections are shared out among that many Node processes
// (give them as many cores): one event loop is busy with a few thousand calls/s, and its
// own queue and pauses then make the latencies, whatever the server does.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The packages are those of tests/node (npm ci there).
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'node', 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');

const [url, connections, seconds, kind = 'mcp', processes = '1'] = process.argv.slice(2);
const asChild = process.env.SDK_CLIENT_LOAD_CHILD === '1';
const key = process.env.MCP_KEY || 'bench-key';
const latencies = [];
let errors = 0;

async function mcpCaller(until) {
  const transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers: { 'X-Api-Key': key } } });
  const client = new Client({ name: 'vesk-bench', version: '1.0.0' });
  await client.connect(transport);
  while (performance.now() < until) {
    const start = performance.now();
    try {
      const result = await client.callTool({ name: 'fixture_echo', arguments: { request: { message: 'hi' } } });
      if (result.isError) ++errors;
    } catch {
      ++errors;
    }
    latencies.push(performance.now() - start);
  }
  await client.close();
}

async function routeCaller(until) {
  while (performance.now() < until) {
    const start = performance.now();
    try {
      const answer = await fetch(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Api-Key': key },
        body: '{"message":"hi"}',
      });
      await answer.text();
      if (answer.status !== 200) ++errors;
    } catch {
      ++errors;
    }
    latencies.push(performance.now() - start);
  }
}

// One child's share: its latencies and errors, merged by the parent.
function runChild(share) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [fileURLToPath(import.meta.url), url, String(share), seconds, kind], {
      env: { ...process.env, SDK_CLIENT_LOAD_CHILD: '1' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve(JSON.parse(out)) : reject(new Error(`child ended with ${code}`))));
  });
}

const at = (sorted, share) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))] ?? 0;

if (Number(processes) > 1) {
  const count = Number(processes);
  const shares = Array.from({ length: count }, (_, i) => Math.floor(Number(connections) / count) + (i < Number(connections) % count ? 1 : 0));
  const results = await Promise.all(shares.filter((share) => share > 0).map(runChild));
  const all = results.flatMap((result) => result.latencies).sort((a, b) => a - b);
  const took = Math.max(...results.map((result) => result.took));
  const failed = results.reduce((sum, result) => sum + result.errors, 0);
  console.log(`${(all.length / took).toFixed(0)} ${at(all, 0.5).toFixed(2)} ${at(all, 0.99).toFixed(2)} ${failed}`);
  process.exit(0);
}

const caller = kind === 'route' ? routeCaller : mcpCaller;
// A short warm-up, then the measured stretch.
await Promise.all(Array.from({ length: Number(connections) }, () => caller(performance.now() + 1000)));
latencies.length = 0;
errors = 0;
const began = performance.now();
await Promise.all(Array.from({ length: Number(connections) }, () => caller(began + Number(seconds) * 1000)));
const took = (performance.now() - began) / 1000;
if (asChild) {
  console.log(JSON.stringify({ latencies, errors, took }));
} else {
  latencies.sort((a, b) => a - b);
  console.log(`${(latencies.length / took).toFixed(0)} ${at(latencies, 0.5).toFixed(2)} ${at(latencies, 0.99).toFixed(2)} ${errors}`);
}
