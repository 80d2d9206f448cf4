// Store and cache faults as a client of `vesk serve` meets them: a store file that can no
// longer be written, a Redis that goes down or restarts. Every case is a clear 503 that
// names no host, port or driver message, the server serves on, and nothing is stored half.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { binary, freePort, startServer, skipUnless } from './vesk_serve.mjs';

// The immutable flag binds root too (the mode bits do not), and an open mapping of the file.
function chattrWorks() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'vesk-chattr-'));
  const probe = path.join(dir, 'probe');
  writeFileSync(probe, 'x');
  const works = spawnSync('chattr', ['+i', probe]).status === 0;
  if (works) spawnSync('chattr', ['-i', probe]);
  rmSync(dir, { recursive: true, force: true });
  return works;
}

function hasProgram(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
}

const chattr = (flag, file) => execFileSync('chattr', [flag, file]);

async function call(server, method, route, body) {
  const answer = await fetch(`${server.base}${route}`, {
    method,
    headers: { 'X-Api-Key': server.key, Authorization: `Bearer ${server.token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  return { status: answer.status, text, body: text ? JSON.parse(text) : null };
}

// No host, port, file or driver wording in what a caller is told.
function assertUnavailable(answer, detail) {
  assert.equal(answer.status, 503, answer.text);
  assert.deepEqual(answer.body, { detail });
}

describe('a store that cannot be written', { skip: skipUnless(binary, [chattrWorks(), 'chattr +i does not work here (it needs root and a file system with attributes)']) }, () => {
  let server;
  const register = (name) =>
    call(server, 'POST', '/connectors/code_interpreter/integrations', {
      auth_type: 'custom',
      configuration: { user_identifier: name, api_key: `key-${name}` },
    });

  before(async () => {
    server = await startServer({ name: 'node-store-faults' });
    assert.equal((await register('first')).status, 200);
  });
  after(async () => {
    for (const suffix of ['', '-wal', '-shm']) spawnSync('chattr', ['-i', path.join(server.dataDir, `vesk.db${suffix}`)]);
    await server?.stop();
  });

  for (const suffix of ['-wal', '-shm']) {
    test(`answers 503 while vesk.db${suffix} is unwritable, then stores again`, async () => {
      const file = path.join(server.dataDir, `vesk.db${suffix}`);
      assert.ok(existsSync(file), file);
      chattr('+i', file);
      try {
        assertUnavailable(await register(`lost${suffix}`), 'Store unavailable');
        assertUnavailable(await register(`lost${suffix}`), 'Store unavailable');
        assert.ok(server.alive(), 'the server died');
      } finally {
        chattr('-i', file);
      }
      // Nothing of the refused registration was kept: the name registers now, once.
      assert.equal((await register(`lost${suffix}`)).status, 200);
      assert.equal((await register(`lost${suffix}`)).status, 400);
    });
  }

  test('a start on an unwritable store exits 1 naming the file', async () => {
    const dataDir = server.dataDir;
    const file = path.join(dataDir, 'vesk.db');
    chattr('+i', file);
    try {
      const started = spawnSync(binary, ['serve', '--host', '127.0.0.1', '--port', '0', '--data-dir', dataDir], {
        encoding: 'utf8',
        timeout: 30000,
      });
      assert.equal(started.status, 1, started.stderr);
      assert.ok(started.stderr.includes(`cannot write ${file}`), started.stderr);
    } finally {
      chattr('-i', file);
    }
  });
});

async function redisUp(port) {
  for (let i = 0; i < 200; i += 1) {
    const up = await new Promise((resolve) => {
      const socket = connect(port, '127.0.0.1', () => {
        socket.end();
        resolve(true);
      });
      socket.on('error', () => resolve(false));
    });
    if (up) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`redis-server did not start on ${port}`);
}

describe('a Redis that goes down and restarts', { skip: skipUnless(binary, [hasProgram('redis-server'), 'redis-server is not installed']) }, () => {
  let server;
  let redis;
  let port;
  const dir = mkdtempSync(path.join(os.tmpdir(), 'vesk-redis-faults-'));
  const startRedis = async () => {
    redis = spawn('redis-server', ['--port', String(port), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no',
      '--dir', dir], { stdio: 'ignore' });
    await redisUp(port);
  };
  const stopRedis = async () => {
    const exited = new Promise((resolve) => redis.once('exit', resolve));
    redis.kill('SIGKILL');
    await exited;
  };
  // An OAuth2 start keeps its state in the cache.
  const startLink = () => call(server, 'POST', '/connectors/github/integrations', { callback_url: 'https://app.example/back' });

  before(async () => {
    port = await freePort();
    await startRedis();
    server = await startServer({
      name: 'node-redis-faults',
      env: {
        VESK_REDIS_URL: `redis://127.0.0.1:${port}/0`,
        GITHUB_CLIENT_ID: 'Iv1.faults',
        GITHUB_CLIENT_SECRET: 'secret',
        GITHUB_WEB_URL: 'http://127.0.0.1:9',
        VESK_API_URL: 'http://127.0.0.1:9',
      },
    });
  });
  after(async () => {
    await server?.stop();
    if (redis && redis.exitCode === null) await stopRedis();
    rmSync(dir, { recursive: true, force: true });
  });

  test('while Redis is down: 503 "Cache unavailable" with no address', async () => {
    assert.equal((await startLink()).status, 200);
    await stopRedis();
    try {
      for (let i = 0; i < 3; i += 1) {
        const answer = await startLink();
        assertUnavailable(answer, 'Cache unavailable');
        assert.ok(!answer.text.includes(String(port)), answer.text);
      }
      assert.ok(server.alive());
    } finally {
      await startRedis();
    }
    assert.equal((await startLink()).status, 200);
  });

  test('right after a restart the first request is served', async () => {
    // Several pooled connections, all closed by the restart.
    const burst = await Promise.all(Array.from({ length: 8 }, () => startLink()));
    assert.ok(burst.every((answer) => answer.status === 200));
    await stopRedis();
    await startRedis();
    const first = await startLink();
    assert.equal(first.status, 200, first.text);
  });
});
