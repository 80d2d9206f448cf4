#include "vesk_core/http_client/abandoned_call.hpp"

#include "vesk_core/http_client/http_client.hpp"
#include "vesk_core/threading/abandonment.hpp"

namespace vesk_core::http_client::detail {
namespace {

int cut_abandoned(void* abandonment, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const threading::Abandonment*>(abandonment)->abandoned() ? 1 : 0;
}

}  // namespace

void refuse_if_abandoned() {
    switch (threading::work_abandoned()) {
        case threading::AbandonReason::kNone: return;
        case threading::AbandonReason::kCallerGone: throw HttpClientError("Outside call abandoned: the caller has gone.");
        case threading::AbandonReason::kStopping: throw HttpClientError("Outside call abandoned: the server is stopping.");
    }
}

void cut_when_abandoned(CURL* curl) {
    const threading::Abandonment* abandonment = threading::current_abandonment();
    if (abandonment == nullptr) return;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, cut_abandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<threading::Abandonment*>(abandonment));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace vesk_core::http_client::detail
