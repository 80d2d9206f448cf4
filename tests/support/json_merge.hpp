#pragma once
// Tests build many variants of one request body; this returns `base` with `changes` laid over it.
#include "vesk_core/helpers/json_types.hpp"

namespace vesk_test {

inline vesk_core::Json merged(vesk_core::Json base, const vesk_core::Json& changes) {
    base.update(changes);
    return base;
}

}  // namespace vesk_test
