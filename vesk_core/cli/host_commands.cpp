// The host's commands and their help texts. The options each text names are the ones its
// command's parser takes (worker_command.cpp, client_command.cpp, user_command.cpp).
#include "vesk_core/cli/commands.hpp"

namespace vesk_core::cli {

CommandTable host_commands() {
    CommandTable commands;
    commands["worker"] = {
        .run = worker_command,
        .synopsis = "worker [--concurrency N]",
        .summary = "run background tasks from the Redis queue (needs VESK_REDIS_URL)",
        .description =
            "Takes the tasks that `vesk serve` processes queue on Redis and runs them. Run as many\n"
            "workers as the load needs, on any machine that reaches the Redis server. A worker\n"
            "listens on no port and opens no store: it reads the tasks, and the credentials the\n"
            "servers hand over with them, from Redis and writes each task's result back there;\n"
            "on disk it keeps at most secret.key (see --data-dir).\n",
        .options =
            "  --concurrency N  tasks run at once, 1 to 256 (default: one per CPU it may run on,\n"
            "                   its affinity and CPU quota, as the server counts its threads)\n",
        .notes =
            "needs:\n"
            "  VESK_REDIS_URL   the Redis server the servers queue on (redis://host:port/db)\n"
            "  VESK_SECRET_KEY  the servers' key, or the same secret.key in --data-dir: it opens\n"
            "                   the credentials the servers hand over with a task\n"
            "\n"
            "SIGINT or SIGTERM lets the running tasks finish, then stops; a second signal stops\n"
            "at once.\n",
        .data_dir_option =
            "  --data-dir DIR   where secret.key is read when VESK_SECRET_KEY is unset (default\n"
            "                   ./var); it must be the servers' (a missing one is generated, and\n"
            "                   the handed-over credentials then cannot be opened). No store.\n"};
    commands["client"] = {
        .run = client_command,
        .synopsis = "client create NAME [--can-get-integrations]",
        .summary = "create a client; prints its API key once",
        .description =
            "Creates a client in the store and prints its API key alone on standard output, so\n"
            "KEY=$(vesk client create NAME) keeps it. The key is shown only now; the store keeps\n"
            "its digest. Callers send it as \"X-Api-Key: <key>\".\n",
        .options =
            "  --can-get-integrations  the client may read its users' integrations, tokens included\n"
            "                          (GET /connectors/<plug-in>/integrations/{user_identifier})\n"};
    commands["user"] = {
        .run = user_command,
        .synopsis = "user create IDENTIFIER --client-key KEY [--expires-in SECONDS]",
        .summary = "create an end user and a bearer token",
        .description =
            "Creates the end user IDENTIFIER of the client whose API key is KEY (an existing user\n"
            "gets a new token) and prints user_id=... and token=... on standard output. The token\n"
            "is shown only now; callers send it as \"Authorization: Bearer <token>\".\n",
        .options =
            "  --client-key KEY      the API key `vesk client create` printed (required)\n"
            "  --expires-in SECONDS  the token's lifetime, 1 to 2147483647 (default: it never expires)\n"};
    return commands;
}

}  // namespace vesk_core::cli
