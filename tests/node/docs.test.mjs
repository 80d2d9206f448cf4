// The Docs plug-in of `vesk serve` as the official MCP TypeScript SDK client sees it,
// against the C++ fake Google with its Docs and Drive: linking through the Docs
// plug-in, the eight tools, documents made, written, copied, listed, replaced from
// Markdown (real pandoc) and their comments summarised.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { fakeGoogleProgram, linkThroughFakeGoogle, startCppFakeGoogle } from './fake_google.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const DOCS = '/connectors/google_docs';

let google;
let server;
let client;

const userHeaders = () => ({ 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}` });

async function post(route, body) {
  const answer = await fetch(`${server.base}${DOCS}${route}`, {
    method: 'POST',
    headers: { ...userHeaders(), 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  return { status: answer.status, body: await answer.json() };
}

const tool = (name, request) => client.callTool({ name: `google_docs_${name}`, arguments: { request } });

describe('the Docs plug-in over MCP and HTTP', { skip: skipUnless(binary, fakeGoogleProgram()) }, () => {
  before(async () => {
    google = await startCppFakeGoogle();
    const port = await freePort();
    server = await startServer({ name: 'node-docs', port, env: { ...google.settings, VESK_API_URL: `http://127.0.0.1:${port}` } });

    const consent = await linkThroughFakeGoogle(server, google, 'google_docs');
    assert.ok(consent.searchParams.get('scope').includes('https://www.googleapis.com/auth/documents'));

    const transport = new StreamableHTTPClientTransport(new URL(`${server.base}/google_docs/mcp`), {
      requestInit: { headers: { 'X-Api-Key': `${server.key}:${server.token}` } },
    });
    client = new Client({ name: 'vesk-node-docs-tests', version: '1.0.0' });
    await client.connect(transport);
  });
  after(async () => {
    await client?.close();
    await server?.stop();
    await google?.close();
  });

  test('offers the eight tools with their documentation', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((candidate) => candidate.name).sort(), [
      'google_docs_copy_content', 'google_docs_create_document', 'google_docs_get_document',
      'google_docs_list_comments', 'google_docs_list_documents', 'google_docs_summarize_comments',
      'google_docs_update_document', 'google_docs_update_document_markdown',
    ]);
    const list = tools.find((candidate) => candidate.name === 'google_docs_list_documents');
    assert.ok(list.description.startsWith('List Google Docs in Google Drive.\n\n            "Args:'));
  });

  test('creates, writes, copies and lists documents, and replaces one from Markdown', async () => {
    const source = await tool('create_document', { title: 'Source' });
    assert.equal(source.isError, false, JSON.stringify(source));
    const sourceId = source.structuredContent.data.document_id;
    const target = await tool('create_document', { title: 'Target' });
    const targetId = target.structuredContent.data.document_id;

    const written = await tool('update_document', {
      document_id: sourceId,
      requests: [{ insertText: { text: 'Alpha\nBeta\n', location: { index: 1 } } }],
    });
    assert.equal(written.isError, false, JSON.stringify(written));

    const copied = await tool('copy_content', {
      source_document_id: sourceId, end_index: 7, destination_document_id: targetId, destination_index: 1,
    });
    assert.equal(copied.isError, false, JSON.stringify(copied));
    assert.deepEqual(copied.structuredContent.data, { document_id: targetId, paste_start_index: 1, paste_end_index: 7 });
    const read = await tool('get_document', { document_id: targetId });
    const text = read.structuredContent.data.body.content
      .flatMap((element) => element.paragraph?.elements ?? [])
      .map((element) => element.text_run?.content ?? '').join('');
    assert.equal(text, 'Alpha\n\n');

    const listed = await tool('list_documents', { query: "name = 'Source'" });
    assert.deepEqual(listed.structuredContent.data.map((file) => file.id), [sourceId]);
    assert.deepEqual(listed.structuredContent.meta, { has_next: false, forwards_cursor: null });

    const replaced = await post('/update_document_markdown', {
      document_id: targetId, markdown_content: '# Notes\\n[Guide](https://guide.example)',
    });
    assert.equal(replaced.status, 200, JSON.stringify(replaced.body));
    assert.equal(replaced.body.data.name, 'Target');

    const badRange = await tool('copy_content', {
      source_document_id: sourceId, start_index: 4, end_index: 4, destination_document_id: targetId, destination_index: 1,
    });
    assert.equal(badRange.isError, true);
    assert.equal(badRange.structuredContent.error, 'start_index must be less than end_index');
  });

  test('lists and summarises comments, and refuses bad bodies', async () => {
    const made = await tool('create_document', { title: 'Quiet' });
    const id = made.structuredContent.data.document_id;
    const summary = await tool('summarize_comments', { document_id: id });
    assert.equal(summary.isError, false, JSON.stringify(summary));
    assert.deepEqual(summary.structuredContent.data, {
      all_comments: { resolved: 0, unresolved: 0 },
      for_you_comments: { resolved: 0, unresolved: 0 },
      summarized_contributors: { by_email: [], by_name: [] },
    });
    const comments = await tool('list_comments', { document_id: id });
    assert.deepEqual(comments.structuredContent.data, []);
    assert.equal((await post('/list_comments', { document_id: id, page_size: 101 })).status, 422);
    assert.equal((await post('/create_document', {})).status, 422);
  });
});
