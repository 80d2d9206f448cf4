// The comparison server of the MCP load benchmark: the official TypeScript SDK's
// stateless streamable HTTP server (a new server and transport per request, JSON
// answers), serving a tool equivalent to the fixture plug-in's echo tool.
//   node sdk_bench_server.mjs PORT
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { createMcpExpressApp } from '@modelcontextprotocol/sdk/server/express.js';
import * as z from 'zod/v4';

const port = Number(process.argv[2] ?? 0);

function makeServer() {
  const server = new McpServer({ name: 'vesk_fixture', version: '0.1.0' });
  server.registerTool(
    'fixture_echo',
    {
      description: 'Gives the message back.',
      inputSchema: { request: z.object({ message: z.string() }) },
    },
    async ({ request }) => {
      const result = { data: { message: request.message }, meta: null };
      return { content: [{ type: 'text', text: JSON.stringify(result) }], structuredContent: result };
    },
  );
  return server;
}

const app = createMcpExpressApp();
app.post('/fixture/mcp', async (req, res) => {
  const server = makeServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
  res.on('close', () => {
    transport.close();
    server.close();
  });
  try {
    await server.connect(transport);
    await transport.handleRequest(req, res, req.body);
  } catch (error) {
    if (!res.headersSent) {
      res.status(500).json({ jsonrpc: '2.0', error: { code: -32603, message: 'Internal server error' }, id: null });
    }
  }
});

const listener = app.listen(port, '127.0.0.1', () => {
  process.stdout.write(`${listener.address().port}\n`);
});
process.on('SIGTERM', () => listener.close(() => process.exit(0)));
