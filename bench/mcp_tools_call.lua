-- wrk: POSTs one MCP tools/call of the trivial echo tool. MCP_KEY sets the API key.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json, text/event-stream"
wrk.headers["X-Api-Key"] = os.getenv("MCP_KEY") or "bench-key"
wrk.body = '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"fixture_echo","arguments":{"request":{"message":"hi"}}}}'
