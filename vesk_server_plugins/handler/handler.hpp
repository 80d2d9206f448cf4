#pragma once
// The plug-in framework: FastApiHttpHandler, HttpHandler, HttpMethod, Router, InputFile,
// HttpHeaders, ExposedDefaultHeaders and BaseRequestModel. The route marks come from
// decorators.hpp, the response records from response.hpp.
#include "vesk_server_plugins/handler/fastapi.hpp"
#include "vesk_server_plugins/handler/header.hpp"
#include "vesk_server_plugins/handler/input.hpp"
#include "vesk_server_plugins/handler/interface.hpp"
#include "vesk_server_plugins/handler/model.hpp"
#include "vesk_server_plugins/handler/route.hpp"
#include "vesk_server_plugins/handler/router.hpp"
