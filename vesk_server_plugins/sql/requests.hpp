#pragma once
// The request bodies of the SQL plug-in.
#include "vesk_server_plugins/sql/requests/query.hpp"
