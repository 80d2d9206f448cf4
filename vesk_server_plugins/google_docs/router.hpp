#pragma once
// The Docs routes container: the Google base's credential choice for connector
// "google_docs", and the document and comment route groups instead of the base's
// POST /userinfo. Settings read when the routes are built:
//   GOOGLE_DOCS_PANDOC_PATH            pandoc program (default "pandoc", found on PATH)
//   GOOGLE_DOCS_PANDOC_TIMEOUT_SECONDS longest pandoc run (default 60)
//   GOOGLE_DOCS_MAX_MARKDOWN_BYTES     largest Markdown text (default 1 MiB)
#include "vesk_server_plugins/google/router.hpp"

namespace vesk_server_plugins::google_docs {

class GoogleDocsApiRoutes : public google::GoogleApiRoutes {
public:
    static constexpr const char* INTEGRATION_NAME = "google_docs";

    template <class... Args>
    explicit GoogleDocsApiRoutes(Args&&... args) : GoogleApiRoutes(std::forward<Args>(args)...) {
        integration_name_ = INTEGRATION_NAME;
    }

protected:
    void init_routes() override;
};

}  // namespace vesk_server_plugins::google_docs
