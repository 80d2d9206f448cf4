#pragma once
// The documentation text of a Drive route (its catalogue description and MCP tool
// description): the summary, an empty line, for uploads the multipart note and another
// empty line, then the "Args:" block with one line per handler parameter.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vesk_server_plugins::google_drive::routes {

enum class DocParameter { Request, HttpHeaders, BackgroundTasks };

std::string drive_route_doc(std::string_view summary, std::initializer_list<DocParameter> parameters,
                            bool multipart = false);

}  // namespace vesk_server_plugins::google_drive::routes
