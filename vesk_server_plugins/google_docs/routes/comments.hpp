#pragma once
// The Docs comment routes, both POST: /list_comments (one page of a document's
// comments with the Google list meta) and /summarize_comments (the comment summary).
#include "vesk_server_plugins/google/routes/auth_scheme_getter.hpp"
#include "vesk_server_plugins/handler/router.hpp"

namespace vesk_server_plugins::google_docs::routes {

// Google Docs Comments Route.
class GoogleDocsCommentsRoutes {
public:
    // Initialize the Google Docs Comments Route.
    //   router: The router to register the routes with.
    //   get_auth_scheme: A function to get the authentication scheme.
    GoogleDocsCommentsRoutes(handler::Router& router, google::routes::GetAuthScheme get_auth_scheme);
};

}  // namespace vesk_server_plugins::google_docs::routes
