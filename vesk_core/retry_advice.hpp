#pragma once
// The words that tell a refused caller how long to wait, written from the same figure as
// the answer's Retry-After: a caller that reads only the text (an agent reading an MCP
// tool's error, which carries no header) is told as much as one that reads the header.
#include <string>

namespace vesk_core {

// "try again in N s"
inline std::string try_again_in(unsigned seconds) { return "try again in " + std::to_string(seconds) + " s"; }

}  // namespace vesk_core
