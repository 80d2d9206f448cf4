// Load from the official TypeScript SDK's own client, which paces as agents do (each call
// waits for its answer, then the client's own work before the next): CONNECTIONS clients,
// each a StreamableHTTPClientTransport calling the trivial echo tool in a loop for
// SECONDS, or (with "route") plain keep-alive fetch POSTs of the same echo as the
// enveloped HTTP route. Prints one line: "calls_per_second p50_ms p99_ms errors".
//   node bench/sdk_client_load.mjs URL CONNECTIONS SECONDS [mcp|route]
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The packages are those of tests/node (npm ci there).
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'node', 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');

const [url, connections, seconds, kind = 'mcp'] = process.argv.slice(2);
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

const caller = kind === 'route' ? routeCaller : mcpCaller;
// A short warm-up, then the measured stretch.
await Promise.all(Array.from({ length: Number(connections) }, () => caller(performance.now() + 1000)));
latencies.length = 0;
errors = 0;
const began = performance.now();
await Promise.all(Array.from({ length: Number(connections) }, () => caller(began + Number(seconds) * 1000)));
const took = (performance.now() - began) / 1000;
latencies.sort((a, b) => a - b);
const at = (share) => latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * share))] ?? 0;
console.log(`${(latencies.length / took).toFixed(0)} ${at(0.5).toFixed(2)} ${at(0.99).toFixed(2)} ${errors}`);
