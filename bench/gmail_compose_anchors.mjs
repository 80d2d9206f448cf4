// The npm anchors of the mail composition benchmark, on the corpus bench_gmail_compose
// wrote (argument: its directory): mailparser parsing our composed bytes, and
// nodemailer's MailComposer composing the same content. Prints one JSON line with the
// bytes per second of each.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The packages are those of tests/node (npm ci there).
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'node', 'package.json'));
const { simpleParser } = require('mailparser');
const MailComposer = require('nodemailer/lib/mail-composer');

const dir = process.argv[2];
const manifest = JSON.parse(readFileSync(path.join(dir, 'manifest.json'), 'utf8'));

function patternBytes(seed, size) {
  const out = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) out[i] = (Math.imul(seed, 31) + i * 7 + (i >>> 8)) & 255;
  return out;
}
function bodyText(size, ascii) {
  const unit = ascii ? '<p>The quarterly figures are attached; see the summary below.</p>\n'
    : '<p>Grüße aus Köln – die Zahlen für das Quartal, 東京オフィス.</p>\n';
  let out = '';
  while (Buffer.byteLength(out) < size) out += unit;
  return out;
}

const messages = manifest.map((m) => ({
  to: m.to, from: m.from, subject: m.subject, html: `\n${bodyText(m.bodySize, m.ascii)}\n`,
  attachments: m.attachments.map((a) => ({ filename: a.name, content: patternBytes(a.seed, a.size) })),
}));
const files = manifest.map((_, i) => readFileSync(path.join(dir, `${i}.eml`)));
const ourBytes = files.reduce((sum, f) => sum + f.length, 0);

let start = process.hrtime.bigint();
for (const bytes of files) await simpleParser(bytes);
const parseSeconds = Number(process.hrtime.bigint() - start) / 1e9;

start = process.hrtime.bigint();
let composedBytes = 0;
for (const m of messages) {
  const built = await new MailComposer(m).compile().build();
  composedBytes += built.length;
}
const composeSeconds = Number(process.hrtime.bigint() - start) / 1e9;

console.log(JSON.stringify({
  mailparser: { seconds: parseSeconds, bytes_per_second: ourBytes / parseSeconds },
  mailcomposer: { seconds: composeSeconds, bytes_per_second: composedBytes / composeSeconds },
}));
