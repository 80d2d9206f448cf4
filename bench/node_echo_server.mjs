// The least an HTTP server can do for the SDK client's route load: Node's own http module
// answering every POST with a fixed enveloped echo, no MCP, no checks. Beside our route it
// shows what of the SDK client's latencies is the client's. Prints its port.
//   node bench/node_echo_server.mjs
import http from 'node:http';

const answer = '{"data":{"message":"hi"},"meta":null}';
const server = http.createServer((request, response) => {
  request.resume();
  request.on('end', () => {
    response.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(answer) });
    response.end(answer);
  });
});
server.keepAliveTimeout = 30000;
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
