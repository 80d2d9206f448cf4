// The fake Gmail driven by Google's own client (@googleapis/gmail, generated from the
// discovery document): its shapes, paging, errors and 204 answers are what the client
// understands.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { gmail as gmailClient, auth as gmailAuth } from '@googleapis/gmail';

import { startCppFakeGoogle } from './fake_google.mjs';

let fake;
let gmail;

const raw = (lines) => Buffer.from(lines.join('\n')).toString('base64url');
const mail = (subject, extra = []) =>
  raw(['Content-Type: text/html; charset=utf-8', 'MIME-Version: 1.0', 'To: bob@example.com', 'From: ada@example.com',
       `Subject: ${subject}`, ...extra, '', '<p>hi</p>', '']);

before(async () => {
  fake = await startCppFakeGoogle();
  const client = new gmailAuth.OAuth2();
  client.setCredentials({ access_token: await fake.accessToken('ada@example.com') });
  gmail = gmailClient({ version: 'v1', auth: client, rootUrl: fake.settings.GOOGLE_GMAIL_API_ROOT });
});

after(async () => {
  await fake?.close();
});

test('profile, send, list with paging and get in every format', async () => {
  const profile = await gmail.users.getProfile({ userId: 'me' });
  assert.equal(profile.data.emailAddress, 'ada@example.com');
  const sent = [];
  for (const subject of ['one', 'two', 'three']) {
    sent.push((await gmail.users.messages.send({ userId: 'me', requestBody: { raw: mail(subject) } })).data);
  }
  assert.deepEqual(sent[0].labelIds, ['SENT']);
  const first = await gmail.users.messages.list({ userId: 'me', maxResults: 2 });
  assert.equal(first.data.messages.length, 2);
  assert.ok(first.data.nextPageToken);
  const second = await gmail.users.messages.list({ userId: 'me', maxResults: 2, pageToken: first.data.nextPageToken });
  assert.equal(second.data.messages.length, 1);
  assert.equal(second.data.nextPageToken, undefined);

  const full = (await gmail.users.messages.get({ userId: 'me', id: sent[0].id })).data;
  assert.equal(full.payload.mimeType, 'text/html');
  assert.equal(full.payload.partId, '');
  assert.equal(Buffer.from(full.payload.body.data, 'base64url').toString(), '<p>hi</p>\n');
  assert.equal(full.payload.body.size, 10);
  assert.equal(typeof full.internalDate, 'string');
  const metadata = (await gmail.users.messages.get({ userId: 'me', id: sent[0].id, format: 'metadata',
                                                     metadataHeaders: ['Subject'] })).data;
  assert.deepEqual(metadata.payload.headers, [{ name: 'Subject', value: 'one' }]);
  const rawForm = (await gmail.users.messages.get({ userId: 'me', id: sent[0].id, format: 'raw' })).data;
  assert.match(Buffer.from(rawForm.raw, 'base64url').toString(), /^Content-Type: text\/html/);
});

test('attachments, drafts, threads, labels and vacation', async () => {
  const boundary = 'b1';
  const withFile = raw(['Content-Type: multipart/mixed; boundary="b1"', 'MIME-Version: 1.0', 'To: bob@example.com',
    'Subject: files', '', `--${boundary}`, 'Content-Type: text/plain', '', 'see file', `--${boundary}`,
    'Content-Type: application/pdf', 'Content-Transfer-Encoding: base64',
    'Content-Disposition: attachment; filename="r.pdf"', '', Buffer.from('%PDF').toString('base64'), `--${boundary}--`, '']);
  const message = (await gmail.users.messages.send({ userId: 'me', requestBody: { raw: withFile } })).data;
  const got = (await gmail.users.messages.get({ userId: 'me', id: message.id })).data;
  const part = got.payload.parts[1];
  assert.equal(part.partId, '1');
  assert.equal(part.filename, 'r.pdf');
  const attachment = await gmail.users.messages.attachments.get({ userId: 'me', messageId: message.id,
                                                                  id: part.body.attachmentId });
  assert.equal(Buffer.from(attachment.data.data, 'base64url').toString(), '%PDF');

  const draft = (await gmail.users.drafts.create({ userId: 'me', requestBody: { message: { raw: mail('draft') } } })).data;
  assert.ok(draft.id);
  assert.deepEqual(draft.message.labelIds, ['DRAFT']);
  const drafts = (await gmail.users.drafts.list({ userId: 'me' })).data;
  assert.equal(drafts.drafts[0].id, draft.id);
  const reply = (await gmail.users.messages.send({ userId: 'me',
    requestBody: { raw: mail('Re: files'), threadId: message.threadId } })).data;
  const thread = (await gmail.users.threads.get({ userId: 'me', id: message.threadId })).data;
  assert.deepEqual(thread.messages.map((m) => m.id), [message.id, reply.id]);
  const sentDraft = (await gmail.users.drafts.send({ userId: 'me', requestBody: { id: draft.id } })).data;
  assert.deepEqual(sentDraft.labelIds, ['SENT']);

  const label = (await gmail.users.labels.create({ userId: 'me', requestBody: { name: 'Work',
    labelListVisibility: 'labelHide', messageListVisibility: 'hide' } })).data;
  await gmail.users.messages.modify({ userId: 'me', id: message.id, requestBody: { addLabelIds: [label.id, 'UNREAD'] } });
  const counted = (await gmail.users.labels.get({ userId: 'me', id: label.id })).data;
  assert.equal(counted.messagesTotal, 1);
  assert.equal(counted.messagesUnread, 1);
  const patched = (await gmail.users.labels.patch({ userId: 'me', id: label.id, requestBody: { name: 'Job' } })).data;
  assert.equal(patched.labelListVisibility, 'labelHide');
  const removed = await gmail.users.labels.delete({ userId: 'me', id: label.id });
  assert.equal(removed.status, 204);

  const vacation = (await gmail.users.settings.updateVacation({ userId: 'me', requestBody: { enableAutoReply: true,
    responseSubject: 'Away', startTime: '1682899200000' } })).data;
  assert.equal(vacation.enableAutoReply, true);
  assert.equal((await gmail.users.settings.getVacation({ userId: 'me' })).data.responseSubject, 'Away');
});

test('errors answer Google\'s shapes', async () => {
  await assert.rejects(gmail.users.messages.get({ userId: 'me', id: 'missing' }), (error) => {
    assert.equal(error.status ?? error.code, 404);
    assert.equal(error.message, 'Requested entity was not found.');
    return true;
  });
  await assert.rejects(
    gmail.users.messages.send({ userId: 'me', requestBody: { raw: mail('x'), From: 'ada@example.com' } }),
    (error) => {
      assert.equal(error.status ?? error.code, 400);
      assert.match(error.message, /^Invalid JSON payload received\. Unknown name "From"/);
      return true;
    });
  const removed = await gmail.users.messages.delete({ userId: 'me',
    id: (await gmail.users.messages.list({ userId: 'me' })).data.messages[0].id });
  assert.equal(removed.status, 204);
});
