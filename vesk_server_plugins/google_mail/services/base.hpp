#pragma once
// Base class for Google Mail services: the API "gmail" at "v1". Every wrapper addresses
// the mailbox of its credential as the user "me" and makes each call at once; nothing
// is pooled, cached or retried beyond the client's one token renewal on a 401.
#include <string_view>

#include "vesk_server_plugins/google/services/base.hpp"

namespace vesk_server_plugins::google_mail::services {

using vesk_core::Json;

class GoogleMailServiceBase : public google::services::GoogleApiServiceBase<"gmail", "v1"> {
protected:
    using GoogleApiServiceBase::GoogleApiServiceBase;
};

}  // namespace vesk_server_plugins::google_mail::services
