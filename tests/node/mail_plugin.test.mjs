// The Gmail plug-in of `vesk serve` as the official MCP TypeScript SDK client and plain
// HTTP see it, against the C++ fake Google with its Gmail: linking through the Gmail
// plug-in, a send with two attachments read back in format "raw" and parsed by
// mailparser, the same tools over MCP, label statistics over MCP, and an attachment
// downloaded byte for byte.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { simpleParser } from 'mailparser';
import { fakeGoogleProgram, linkThroughFakeGoogle, startCppFakeGoogle } from './fake_google.mjs';
import { mcpClient, userHttp } from './vesk_clients.mjs';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

const MAIL = '/connectors/google_mail';

let google;
let server;
let client;

const userHeaders = () => ({ 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}` });
const post = (route, body) => userHttp(server, 'POST', `${MAIL}${route}`, body ?? {});
const tool = (name, request) =>
  client.callTool({ name: `google_mail_${name}`, arguments: request === undefined ? {} : { request } });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A PDF's first bytes, and bytes that are no text, so both must survive unchanged.
const PDF = Buffer.concat([Buffer.from('%PDF-1.4\n%'), Buffer.from([0xe2, 0xe3, 0xcf, 0xd3, 0x00, 0xff]),
                           Buffer.from('\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n')]);

async function sendWithTwoFiles() {
  const form = new FormData();
  form.append('mail_to', 'bob@example.com');
  form.append('mail_to', 'carol@example.com');
  form.append('mail_subject', 'Quarterly files');
  form.append('mail_body', '<p>Both files attached.</p>');
  form.append('mail_attachments', new Blob([PDF], { type: 'application/octet-stream' }), 'report.bin');
  form.append('mail_attachments', new Blob(['plain notes\n'], { type: 'text/plain' }), 'notes.txt');
  const answer = await fetch(`${server.base}${MAIL}/send_email`, { method: 'POST', headers: userHeaders(), body: form });
  return { status: answer.status, body: await answer.json() };
}

describe('the Gmail plug-in over MCP and HTTP', { skip: skipUnless(binary, fakeGoogleProgram()) }, () => {
  before(async () => {
    google = await startCppFakeGoogle();
    const port = await freePort();
    server = await startServer({ name: 'node-mail', port, env: { ...google.settings, VESK_API_URL: `http://127.0.0.1:${port}` } });

    const consent = await linkThroughFakeGoogle(server, google, 'google_mail');
    assert.ok(consent.searchParams.get('scope').split(' ').includes('https://mail.google.com/'));
    client = await mcpClient(server, 'google_mail', `${server.key}:${server.token}`, 'vesk-node-mail-tests');
  });
  after(async () => {
    await client?.close();
    await server?.stop();
    await google?.close();
  });

  test('offers a tool per route but the download, and /userinfo names the Gmail account', async () => {
    const { tools } = await client.listTools();
    const names = tools.map((candidate) => candidate.name);
    assert.equal(names.length, 24, names.join(', '));
    assert.ok(!names.includes('google_mail_get_attachment'));
    assert.ok(names.includes('google_mail_label_stats'));
    assert.ok(names.includes('google_mail_userinfo'));
    for (const composing of ['google_mail_send_email', 'google_mail_create_draft', 'google_mail_modify_draft']) {
      const found = tools.find((candidate) => candidate.name === composing);
      assert.ok(!JSON.stringify(found.inputSchema).includes('mail_attachments'), composing);
    }
    const profile = await post('/userinfo');
    assert.equal(profile.status, 200, JSON.stringify(profile.body));
    assert.equal(profile.body.data.email, 'ada@example.com');
  });

  test('sends two attachments over HTTP and reads the raw message back', async () => {
    const sent = await sendWithTwoFiles();
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    assert.equal(sent.body.meta, null);
    assert.ok(sent.body.data.thread_id);
    const read = await post('/get_email_details', { email_id: sent.body.data.id, format: 'raw' });
    assert.equal(read.status, 200, JSON.stringify(read.body));
    const mail = await simpleParser(Buffer.from(read.body.data.raw, 'base64url'));
    assert.equal(mail.subject, 'Quarterly files');
    assert.deepEqual(mail.to.value.map((entry) => entry.address), ['bob@example.com', 'carol@example.com']);
    assert.equal(mail.from.value[0].address, 'ada@example.com');
    assert.match(mail.html, /Both files attached/);
    assert.deepEqual(mail.attachments.map((file) => file.filename), ['report.bin', 'notes.txt']);
    assert.ok(mail.attachments[0].content.equals(PDF));
    assert.equal(mail.attachments[1].content.toString(), 'plain notes\n');
  });

  test('the same tools over MCP: a send without files, a draft, labels and a thread', async () => {
    const sent = await tool('send_email', { mail_to: ['bob@example.com'], mail_subject: 'By tool', mail_body: 'hi' });
    assert.equal(sent.isError, false, JSON.stringify(sent));
    const raw = await tool('get_email_details', { email_id: sent.structuredContent.data.id, format: 'raw' });
    const mail = await simpleParser(Buffer.from(raw.structuredContent.data.raw, 'base64url'));
    assert.equal(mail.subject, 'By tool');
    assert.equal(mail.attachments.length, 0);

    const draft = await tool('create_draft', { mail_to: ['bob@example.com'], mail_subject: 'Draft' });
    assert.equal(draft.isError, false, JSON.stringify(draft));
    const drafts = await tool('list_drafts', {});
    assert.ok(drafts.structuredContent.data.drafts.some((entry) => entry.id === draft.structuredContent.data.id));
    const empty = await tool('create_draft', {});
    assert.equal(empty.isError, true);
    assert.match(JSON.stringify(empty.content), /A field is required/);

    const label = await tool('create_labels', { name: 'Projects' });
    assert.equal(label.isError, false, JSON.stringify(label));
    const labels = await tool('list_labels');
    assert.ok(labels.structuredContent.data.labels.some((entry) => entry.name === 'Projects'));
    const thread = await tool('thread_details', { thread_id: sent.structuredContent.data.thread_id, decode: true });
    assert.equal(thread.isError, false, JSON.stringify(thread));
    assert.equal(thread.structuredContent.data.messages.length, 1);
    const vacation = await tool('get_auto_reply');
    assert.equal(vacation.isError, false, JSON.stringify(vacation));
  });

  test('label statistics over MCP: processing first, then the counts', async () => {
    const first = await tool('label_stats');
    assert.equal(first.isError, false, JSON.stringify(first));
    assert.deepEqual(first.structuredContent.data, { message: 'Label statistics are being processed in the background.' });
    let stats;
    for (let attempt = 0; attempt < 100; attempt += 1) {
      const again = await tool('label_stats');
      if (!again.structuredContent.data.message) {
        stats = again.structuredContent.data;
        break;
      }
      await sleep(50);
    }
    assert.ok(stats, 'the statistics never arrived');
    const entries = Object.values(stats);
    const projects = entries.find((entry) => entry.name === 'Projects');
    assert.ok(projects, JSON.stringify(stats));
    assert.deepEqual(Object.keys(projects), ['id', 'name', 'type', 'label_list_visibility', 'message_list_visibility',
      'messages_total', 'messages_unread', 'messages_read', 'threads_total', 'threads_unread', 'threads_read',
      'bg_color', 'text_color']);
    const sent = entries.find((entry) => entry.id === 'SENT');
    assert.ok(sent.messages_total >= 2, JSON.stringify(sent));
  });

  test('downloads an attachment byte for byte, typed from its content', async () => {
    const sent = await sendWithTwoFiles();
    const message = await post('/get_email_details', { email_id: sent.body.data.id });
    const part = message.body.data.payload.parts.find((candidate) => candidate.filename === 'report.bin');
    const answer = await fetch(`${server.base}${MAIL}/get_attachment`, {
      method: 'POST',
      headers: { ...userHeaders(), 'Content-Type': 'application/json' },
      body: JSON.stringify({ message_id: sent.body.data.id, attachment_id: part.body.attachment_id }),
    });
    assert.equal(answer.status, 200);
    assert.equal(answer.headers.get('content-type'), 'application/pdf');
    assert.equal(answer.headers.get('content-length'), String(PDF.length));
    assert.match(answer.headers.get('content-disposition'),
                 new RegExp(`^attachment; filename="${sent.body.data.id}_\\d+\\.pdf"$`));
    assert.ok(Buffer.from(await answer.arrayBuffer()).equals(PDF));
  });
});
