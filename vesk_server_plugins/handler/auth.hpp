#pragma once
// Inbound authentication of plug-in routes.
#include "vesk_server_plugins/handler/auth/api_key.hpp"
#include "vesk_server_plugins/handler/auth/schema.hpp"
