#include <iostream>
#include <map>

#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/cli/commands.hpp"
#include "vesk_core/exception.hpp"

namespace vesk_core::cli {
namespace {

constexpr const char* kUsage =
    "usage: vesk <command> [options]\n"
    "\n"
    "commands:\n"
    "  serve   [--host H] [--port P] [--data-dir DIR] [--config FILE]   run the HTTP and MCP server\n"
    "  worker  [--concurrency N] [--data-dir DIR] [--config FILE]       run background tasks (needs VESK_REDIS_URL)\n"
    "  client create NAME [--can-get-integrations] [--data-dir DIR] [--config FILE]\n"
    "                                                                   create a client; prints its API key once\n"
    "  user create IDENTIFIER --client-key KEY [--expires-in SECONDS] [--data-dir DIR] [--config FILE]\n"
    "                                                                   create an end user and a bearer token\n"
    "  routes  [--plugin NAME] [--prefix PREFIX] [--data-dir DIR] [--config FILE]\n"
    "                                                                   print the route catalogue as JSON\n";

}  // namespace

CommandTable host_commands() {
    return {{"worker", worker_command}, {"client", client_command}, {"user", user_command}};
}

int run(int argc, char** argv, const CommandTable& commands) {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::cerr << kUsage;
        return argc < 2 ? 2 : 0;
    }
    const auto it = commands.find(argv[1]);
    if (it == commands.end()) {
        std::cerr << "vesk: unknown command '" << argv[1] << "'\n\n" << kUsage;
        return 2;
    }
    try {
        return it->second(Words(argv + 2, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.what() << "\n\n" << kUsage;
        return 2;
    } catch (const InternalError& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.cause() << "\n";  // the operator gets the cause
        return 1;
    } catch (const ServiceUnavailable& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.message() << ": " << error.cause() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vesk " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
}

}  // namespace vesk_core::cli
