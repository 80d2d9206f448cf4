// Every GraphQL document the GitHub plug-in sends, printed by the C++ program
// vesk_test_github_documents, validated against GitHub's published schema
// (@octokit/graphql-schema): any error (an unknown field, a wrong argument or variable
// type, a bad type condition) fails.
//
// The package carries the schema twice. Its validate() reads the introspection JSON,
// which lags the schema text of the same release: it lacks Issue.parent and the
// enableDuplicate argument of Issue.stateReason, both in GitHub's schema and both asked
// by our documents. So every document must pass the schema text with no error at all,
// and validate() may report only those two known gaps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { schema, validate } from '@octokit/graphql-schema';
import { buildSchema, parse, validate as validateAgainst } from 'graphql';
import { binary, skipUnless } from './vesk_serve.mjs';

const program = process.env.VESK_GITHUB_DOCUMENTS_BINARY
  ?? path.join(path.resolve(path.dirname(binary), '..'), 'tests', 'vesk_test_github_documents');

const GAPS_OF_THE_JSON = [
  'Cannot query field "parent" on type "Issue".',
  'Unknown argument "enableDuplicate" on field "Issue.stateReason".',
];

const documents = () => JSON.parse(execFileSync(program, { encoding: 'utf8' }));

test('every GitHub document passes the published schema', { skip: skipUnless(program) }, () => {
  // The schema text defines a few enterprise fields twice; nothing we ask touches them.
  const published = buildSchema(schema.idl, { assumeValidSDL: true });
  const all = documents();
  assert.ok(all.length >= 16, `only ${all.length} documents printed`);
  const failures = [];
  for (const { name, document } of all) {
    const errors = [
      ...validateAgainst(published, parse(document)).map((error) => error.message),
      ...validate(document).map((error) => error.message).filter((message) => !GAPS_OF_THE_JSON.includes(message)),
    ];
    if (errors.length > 0) failures.push(`${name}:\n  ${errors.join('\n  ')}`);
  }
  assert.deepEqual(failures, []);
});

test('the schema check refuses a wrong document, and the known gaps are still there', () => {
  const published = buildSchema(schema.idl, { assumeValidSDL: true });
  const wrong = 'query { repository(owner: "a", name: "b") { issues(first: "ten") { nodes { noSuchField } } } }';
  assert.equal(validateAgainst(published, parse(wrong)).length, 2);
  assert.ok(validate(wrong).length > 0);
  // When the JSON catches up, drop the allowance above.
  const gaps = validate('query { repository(owner: "a", name: "b") { issue(number: 1) { parent { number } '
    + 'stateReason(enableDuplicate: true) } } }').map((error) => error.message);
  assert.deepEqual(gaps, GAPS_OF_THE_JSON);
});
