#pragma once
// The documentation text of a route, which is both its catalogue description and its
// MCP tool description, in the layout callers already see:
//
//   <summary>
//   <empty line>
//   [note lines, then an empty line]
//               <args_prefix>Args:
//                   <one line per argument>
//   [<empty line>, "Returns:" and its line]
//               (the text ends with the block's indentation)
//
// Every line after the summary is indented by 12 blanks, argument and returns lines
// by 16.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_server_plugins::common {

// `args_prefix` stands between the indentation and "Args:" (one Docs route carries a
// stray quote there, which callers already see).
std::string route_doc(std::string_view summary, const std::vector<std::string_view>& arguments,
                      const std::vector<std::string_view>& notes = {},
                      std::optional<std::string_view> returns = std::nullopt, std::string_view args_prefix = {});

// The argument lines most routes document.
inline constexpr std::string_view kRequestArgument = "request: The request object.";
inline constexpr std::string_view kHttpHeadersArgument = "http_headers: The HTTP headers.";

}  // namespace vesk_server_plugins::common
