#include <iostream>

#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/cli/commands.hpp"
#include "vesk_core/cli/store_options.hpp"
#include "vesk_core/host/services.hpp"

namespace vesk_core::cli {

// vesk client create NAME [--can-get-integrations] [--data-dir DIR] [--config FILE]
// The key goes alone to standard output, so KEY=$(vesk client create app) works.
int client_command(const Words& words) {
    const Arguments arguments(words, with_store_options({}), {"can-get-integrations"});
    const auto& positionals = arguments.positionals();
    if (positionals.empty() || positionals[0] != "create") throw UsageError("expected: client create NAME");
    if (positionals.size() != 2) throw UsageError("client create takes exactly one NAME");
    if (positionals[1].empty()) throw UsageError("the client NAME must not be empty");

    const ConfigService config = load_config(arguments);
    CommandStore store(config, data_dir_of(arguments));
    const auto created =
        store.services().client_aware_service->create_client(positionals[1], arguments.flag("can-get-integrations"));
    store.keep();
    std::cerr << "Created client " << created.client.name << " (id " << created.client.id
              << (created.client.can_get_integrations ? ", may read integrations" : "")
              << "). Its API key is shown only now:\n";
    std::cout << created.api_key << std::endl;
    return 0;
}

}  // namespace vesk_core::cli
