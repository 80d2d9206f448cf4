#include "vesk_server_plugins/github/routes/repository_statistics.hpp"

namespace vesk_server_plugins::github::routes {

void register_list_contributors(const RepositoryGroupContext&) {}

void register_search_contributions(const RepositoryGroupContext&) {}

}  // namespace vesk_server_plugins::github::routes
