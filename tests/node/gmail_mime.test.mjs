// The mail our composer writes, read back by an independent MIME parser (mailparser):
// headers, the HTML body with its charset, attachment names, types and bytes must come
// back exactly as given.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { simpleParser } from 'mailparser';

import { fakeGoogleProgram } from './fake_google.mjs';

function casesProgram() {
  return path.join(path.dirname(fakeGoogleProgram()), 'vesk_test_mail_cases');
}

const addressText = (value) => (value ? value.text : '');

test('composed mail parses back equal with mailparser', async (t) => {
  const program = casesProgram();
  assert.ok(existsSync(program), `The mail cases program is not built: ${program}`);
  const cases = JSON.parse(execFileSync(program, { encoding: 'utf8' }));
  assert.ok(cases.length >= 5);
  for (const { name, expect, raw } of cases) {
    await t.test(name, async () => {
      const bytes = Buffer.from(raw, 'base64url');
      assert.ok(!bytes.includes(0x0d), 'lines end with a line feed alone');
      const mail = await simpleParser(bytes, { skipTextToHtml: true, skipHtmlToText: true });
      assert.equal(addressText(mail.to), expect.to);
      assert.equal(addressText(mail.from), expect.from);
      assert.equal(addressText(mail.cc), expect.cc);
      assert.equal(mail.subject ?? '', expect.subject);
      assert.equal(mail.html, expect.html);
      assert.equal(mail.inReplyTo ?? '', expect.inReplyTo);
      const references = Array.isArray(mail.references) ? mail.references.join(' ') : (mail.references ?? '');
      assert.equal(references, expect.references);
      assert.equal(mail.attachments.length, expect.attachments.length);
      expect.attachments.forEach((want, i) => {
        const got = mail.attachments[i];
        assert.equal(got.filename, want.filename);
        assert.equal(got.contentType, want.contentType);
        assert.equal(got.contentDisposition, 'attachment');
        assert.deepEqual(got.content, Buffer.from(want.content, 'base64'));
      });
    });
  }
});
