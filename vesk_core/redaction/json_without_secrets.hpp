#pragma once
// The door for outside words held in a JSON value: an error's extra members may carry what
// an outside service said at any depth (GitHub's GraphQL errors are a list of objects), and
// every text among them passes the door as a top-level text does.
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_core::redaction {

// Every string of `value`, at any depth, with the calling thread's secrets hidden; the
// members' names and every other value kept. Walked with a list of its own, so no depth
// of an outside answer reaches the stack.
void hide_secrets_in(Json& value);

}  // namespace vesk_core::redaction
