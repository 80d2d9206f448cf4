// The Drive plug-in of `vesk serve` as the official MCP TypeScript SDK client sees it,
// against the C++ fake Google and its Drive: linking an account through the Drive
// plug-in, the tool catalogue, file, folder and permission tools, uploads over HTTP.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { fakeGoogleProgram, linkThroughFakeGoogle, startCppFakeGoogle } from './fake_google.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const DRIVE = '/connectors/google_drive';

let google;
let server;
let client;

const userHeaders = () => ({ 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}` });

async function post(route, body) {
  const answer = await fetch(`${server.base}${DRIVE}${route}`, {
    method: 'POST',
    headers: { ...userHeaders(), 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  return { status: answer.status, body: await answer.json() };
}

async function tool(name, request) {
  const result = await client.callTool({ name: `google_drive_${name}`, arguments: request === undefined ? {} : { request } });
  return result;
}

describe('the Drive plug-in over MCP and HTTP', { skip: skipUnless(binary, fakeGoogleProgram()) }, () => {
  before(async () => {
    google = await startCppFakeGoogle();
    const port = await freePort();
    server = await startServer({ name: 'node-drive', port, env: { ...google.settings, VESK_API_URL: `http://127.0.0.1:${port}` } });

    await linkThroughFakeGoogle(server, google, 'google_drive');

    const transport = new StreamableHTTPClientTransport(new URL(`${server.base}/google_drive/mcp`), {
      requestInit: { headers: { 'X-Api-Key': `${server.key}:${server.token}` } },
    });
    client = new Client({ name: 'vesk-node-drive-tests', version: '1.0.0' });
    await client.connect(transport);
  });
  after(async () => {
    await client?.close();
    await server?.stop();
    await google?.close();
  });

  test('offers fifteen tools: no upload or download tool, the update tool without content', async () => {
    const { tools } = await client.listTools();
    const names = tools.map((candidate) => candidate.name);
    assert.equal(names.length, 15, names.join(', '));
    assert.ok(!names.includes('google_drive_create_file'));
    assert.ok(!names.includes('google_drive_download_file'));
    assert.ok(names.includes('google_drive_recent_files'));
    const update = tools.find((candidate) => candidate.name === 'google_drive_update_file');
    assert.ok(!JSON.stringify(update.inputSchema).includes('"file"'));
    const total = tools.find((candidate) => candidate.name === 'google_drive_summarize_total_files_by_type');
    assert.deepEqual(total.inputSchema.properties ?? {}, {});
  });

  test('creates a folder, uploads into it over HTTP, finds, renames and shares the file', async () => {
    const folder = await tool('create_folder', { name: 'Reports' });
    assert.equal(folder.isError, false, JSON.stringify(folder));
    const folderId = folder.structuredContent.data.id;
    assert.equal(folder.structuredContent.data.mime_type, 'application/vnd.google-apps.folder');

    const form = new FormData();
    form.append('file', new Blob(['q1,q2\n1,2\n'], { type: 'text/csv' }), 'sales.csv');
    form.append('parent_folder_id', folderId);
    const uploaded = await fetch(`${server.base}${DRIVE}/create_file`, { method: 'POST', headers: userHeaders(), body: form });
    const created = await uploaded.json();
    assert.equal(uploaded.status, 200, JSON.stringify(created));
    assert.equal(created.data.name, 'sales.csv');
    assert.equal(created.data.mime_type, 'text/csv');
    assert.deepEqual(created.data.parents, [folderId]);

    const found = await tool('search_files', { query: `'${folderId}' in parents`, page_size: 1 });
    assert.equal(found.isError, false, JSON.stringify(found));
    assert.equal(found.structuredContent.data.length, 1);
    assert.equal(found.structuredContent.data[0].id, created.data.id);
    assert.deepEqual(found.structuredContent.meta, { has_next: false, forwards_cursor: null });

    const renamed = await tool('update_file', { id: created.data.id, name: 'sales-2024.csv' });
    assert.equal(renamed.structuredContent.data.name, 'sales-2024.csv');

    const shared = await tool('create_permission', { file_id: created.data.id, role: 'reader', type: 'anyone' });
    assert.equal(shared.isError, false, JSON.stringify(shared));
    const listed = await tool('list_permissions', { file_id: created.data.id });
    assert.deepEqual(listed.structuredContent.data.map((permission) => permission.type).sort(), ['anyone', 'user']);
    assert.equal(listed.structuredContent.meta.has_next, false);

    const recent = await tool('recent_files', {});
    assert.equal(recent.isError, false, JSON.stringify(recent));
    assert.ok(recent.structuredContent.data.some((file) => file.id === created.data.id));
  });

  test('refuses bad input before Drive and reports Drive errors as tool errors', async () => {
    const refused = await tool('create_permission', { file_id: 'x', role: 'reader', type: 'user' });
    assert.equal(refused.isError, true);
    assert.equal(refused.structuredContent.error, "Field email_address is required when type is not 'anyone'");
    const missing = await tool('get_file', { id: 'no-such-file' });
    assert.equal(missing.isError, true);
    const bounds = await post('/search_files', { page_size: 101 });
    assert.equal(bounds.status, 422);
    const noFile = new FormData();
    noFile.append('description', 'no content');
    const formless = await fetch(`${server.base}${DRIVE}/create_file`, { method: 'POST', headers: userHeaders(), body: noFile });
    assert.equal(formless.status, 422);
  });
});
