// Starts the fixture plug-in's MCP server (the C++ program vesk_test_mcp_fixture_server,
// built beside the tests) on a free loopback port. The program stops when its standard
// input closes.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const programName = 'vesk_test_mcp_fixture_server';

export function fixtureProgram() {
  if (process.env.VESK_MCP_FIXTURE_BINARY) return process.env.VESK_MCP_FIXTURE_BINARY;
  const build = process.env.VESK_BINARY
    ? path.resolve(path.dirname(process.env.VESK_BINARY), '..')
    : path.resolve(here, '..', '..', 'build', 'test');
  return path.join(build, 'tests', programName);
}

export async function startFixtureServer() {
  const program = fixtureProgram();
  if (!existsSync(program)) throw new Error(`The fixture server program is not built: ${program}`);
  const child = spawn(program, [], {
    env: { ...process.env, VESK_MCP_FIXTURE_SERVE: '1', VESK_MCP_FIXTURE_SECONDS: '120', VESK_LOG_LEVEL: 'warning' },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('The fixture server did not start in time')), 30000);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /VESK_MCP_FIXTURE_PORT=(\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`The fixture server exited (${code}) before it served`));
    });
  });
  child.stdout.resume();
  return {
    url: `http://127.0.0.1:${port}/fixture/mcp`,
    async stop() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();
      await exited;
    },
  };
}
