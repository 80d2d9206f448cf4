// Every GraphQL document the GitHub plug-in sends, printed by the C++ program
// vesk_test_github_documents, validated against GitHub's published schema: any error
// (an unknown field, a wrong argument or variable type, a bad type condition) fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { validate } from '@octokit/graphql-schema';
import { binary } from './vesk_serve.mjs';

const program = process.env.VESK_GITHUB_DOCUMENTS_BINARY
  ?? path.join(path.resolve(path.dirname(binary), '..'), 'tests', 'vesk_test_github_documents');

test('every GitHub document passes the published schema', { skip: !existsSync(program) }, () => {
  const documents = JSON.parse(execFileSync(program, { encoding: 'utf8' }));
  assert.ok(documents.length >= 14, `only ${documents.length} documents printed`);
  const failures = [];
  for (const { name, document } of documents) {
    const errors = validate(document);
    if (errors.length > 0) failures.push(`${name}:\n  ${errors.map((error) => error.message).join('\n  ')}`);
  }
  assert.deepEqual(failures, []);
});

test('the schema check itself refuses a wrong document', () => {
  assert.ok(validate('query { repository(owner: "a", name: "b") { noSuchField } }').length > 0);
});
