#include <iostream>

#include "vesk_core/cli/arguments.hpp"
#include "vesk_core/cli/commands.hpp"
#include "vesk_core/cli/store_options.hpp"
#include "vesk_core/exception.hpp"
#include "vesk_core/host/services.hpp"

namespace vesk_core::cli {

// vesk user create IDENTIFIER --client-key KEY [--expires-in SECONDS] [--data-dir DIR]
//                  [--config FILE]
// Prints user_id=... and token=... on standard output. An existing user gets a new token.
int user_command(const Words& words) {
    const Arguments arguments(words, with_store_options({"client-key", "expires-in"}), {});
    const auto& positionals = arguments.positionals();
    if (positionals.empty() || positionals[0] != "create") throw UsageError("expected: user create IDENTIFIER");
    if (positionals.size() != 2) throw UsageError("user create takes exactly one IDENTIFIER");
    if (positionals[1].find_first_not_of(" \t\r\n") == std::string::npos) {
        throw UsageError("the user IDENTIFIER must not be empty");
    }
    const auto client_key = arguments.option("client-key");
    if (!client_key || client_key->empty()) throw UsageError("user create needs --client-key KEY");
    std::optional<long long> expires_in;
    if (arguments.option("expires-in")) {
        expires_in = arguments.int_option("expires-in", 0, 1, 0x7fffffff);
    }

    const ConfigService config = load_config(arguments);
    const std::string data_dir = data_dir_of(arguments);
    // A store that is not there yet would be a new one, which knows no client: the folder is
    // most likely a typo, and nothing is made in it.
    if (store_file_to_make(config, data_dir)) {
        std::cerr << "vesk user: --client-key is not the key of any client: no store is in " << data_dir
                  << " (give --data-dir the folder of the server's store); nothing was made there\n";
        return 1;
    }
    CommandStore store(config, data_dir);
    try {
        const auto issued = store.services().get_user_service->issue_token(*client_key, positionals[1], expires_in);
        store.keep();
        std::cout << "user_id=" << issued.user.id << "\n"
                  << "token=" << issued.token << std::endl;
        std::cerr << "Issued a token for " << issued.user.identifier;
        if (issued.expires_at) std::cerr << " that expires in " << *expires_in << " seconds";
        std::cerr << ". It is shown only now.\n";
    } catch (const UnauthorizedException&) {
        std::cerr << "vesk user: --client-key is not the key of any client\n";
        return 1;
    }
    return 0;
}

}  // namespace vesk_core::cli
