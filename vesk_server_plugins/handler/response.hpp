#pragma once
// The response records of the plug-in framework.
#include "vesk_server_plugins/handler/response/error.hpp"
#include "vesk_server_plugins/handler/response/pagination_meta.hpp"
#include "vesk_server_plugins/handler/response/response.hpp"
