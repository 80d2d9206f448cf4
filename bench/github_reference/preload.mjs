// Loaded with `node --import` before the outside GitHub MCP server, which has GitHub's
// address built in: its fetch calls to https://api.github.com go to VESK_BENCH_GITHUB_URL
// (the fake GitHub on loopback) instead, path and query kept.
const GITHUB = "https://api.github.com";
const target = process.env.VESK_BENCH_GITHUB_URL;
if (!target) throw new Error("VESK_BENCH_GITHUB_URL is not set");

const originalFetch = globalThis.fetch;
globalThis.fetch = (input, init) => {
  const url = input instanceof Request ? input.url : String(input);
  if (url !== GITHUB && !url.startsWith(GITHUB + "/")) return originalFetch(input, init);
  const rewritten = target + url.slice(GITHUB.length);
  return originalFetch(input instanceof Request ? new Request(rewritten, input) : rewritten, init);
};
