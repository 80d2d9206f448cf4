// The mappings of the fragments that nest no other record: label, milestone, repository,
// made from their field tables.
#include "vesk_server_plugins/github/gql/fragments/label.hpp"
#include "vesk_server_plugins/github/gql/fragments/milestone.hpp"
#include "vesk_server_plugins/github/gql/fragments/record_mapping.hpp"
#include "vesk_server_plugins/github/gql/fragments/repository.hpp"

namespace vesk_server_plugins::github::gql::fragments {

Json GQLLabel::mapping(Json data) { return map_record<GQLLabel>(std::move(data)); }
Json GQLMilestone::mapping(Json data) { return map_record<GQLMilestone>(std::move(data)); }
Json GQLRepository::mapping(Json data) { return map_record<GQLRepository>(std::move(data)); }

}  // namespace vesk_server_plugins::github::gql::fragments
