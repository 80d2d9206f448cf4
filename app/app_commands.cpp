// The program's own commands with their help texts. The options each text names are the
// ones its command's parser takes (serve_command.cpp, routes_command.cpp).
#include "app/commands.hpp"

namespace vesk_app {

vesk_core::cli::CommandTable app_commands() {
    vesk_core::cli::CommandTable commands;
    commands["serve"] = {
        .run = serve_command,
        .synopsis = "serve [--host H] [--port P]",
        .summary = "run the HTTP and MCP server",
        .description =
            "Serves every plug-in: its routes under /connectors/<plug-in>/ and its MCP endpoint at\n"
            "/<plug-in>/mcp. Alone it needs nothing more: the store is SQLite and the cache and\n"
            "task queue are in-process, under --data-dir.\n",
        .options =
            "  --host H         the address to listen on (default 127.0.0.1)\n"
            "  --port P         the port to listen on, 0 to 65535 (default 8080; 0 takes a free one)\n",
        .notes =
            "several processes (any number of `vesk serve` and `vesk worker`) share:\n"
            "  VESK_DATABASE_URL  one PostgreSQL store (postgresql://user:password@host:port/db)\n"
            "  VESK_REDIS_URL     one Redis for the cache, the locks and the task queue\n"
            "  VESK_SECRET_KEY    one key (32 bytes as base64 or hex) for the credentials at rest\n"
            "\n"
            "SIGINT or SIGTERM stops it: it takes no new request, ends what it is serving and exits.\n"};
    commands["routes"] = {
        .run = routes_command,
        .synopsis = "routes [--plugin NAME] [--prefix PREFIX]",
        .summary = "print the route catalogue as JSON",
        .description =
            "Prints, as JSON on standard output, every plug-in's routes with their method, path,\n"
            "documentation, parameters, request body and response. Nothing is served and no store\n"
            "is opened (--data-dir is taken and left unused); with ACIDEV_API_KEY set the tool hub's\n"
            "apps are asked for and their tools waited for, as `vesk serve` would serve them.\n",
        .options =
            "  --plugin NAME    only the plug-in NAME (exit code 1 when there is none)\n"
            "  --prefix PREFIX  the prefix of the route paths (default /connectors/)\n"};
    return commands;
}

}  // namespace vesk_app
