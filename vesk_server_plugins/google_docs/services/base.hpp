#pragma once
// Base of the Docs API wrappers: the API "docs" at "v1".
#include <string_view>

#include "vesk_server_plugins/google/services/base.hpp"

namespace vesk_server_plugins::google_docs::services {

class GoogleDocsServiceBase : public google::services::GoogleApiServiceBase<"docs", "v1"> {
protected:
    using GoogleApiServiceBase::GoogleApiServiceBase;
};

}  // namespace vesk_server_plugins::google_docs::services
