// The two ways the Node tests call a running `vesk serve`: the official MCP SDK client on
// a plug-in's MCP endpoint, and plain HTTP as the test user (client key and bearer token).
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

// With `token`, the calls are the end user's (tools run for the user's own accounts).
export async function mcpClient(server, plugin, apiKey, name, token) {
  const headers = { 'X-Api-Key': apiKey };
  if (token) headers.Authorization = `Bearer ${token}`;
  const transport = new StreamableHTTPClientTransport(new URL(`${server.base}/${plugin}/mcp`), {
    requestInit: { headers },
  });
  const client = new Client({ name, version: '1.0.0' });
  await client.connect(transport);
  return client;
}

export async function userHttp(server, method, path, body) {
  const answer = await fetch(`${server.base}${path}`, {
    method,
    headers: { 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: answer.status, body: await answer.json() };
}
