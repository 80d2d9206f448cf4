#pragma once
// The atomic steps of the Redis task queue. Each one runs as a single Lua script, so a
// worker that dies half-way leaves either the whole step done or none of it.
#include "vesk_core/tasks/redis_script.hpp"

namespace vesk_core::tasks::scripts {

// Ends one delivered message: records its result once (SET NX per task id), joins its
// chord (HSETNX per member place, so a member delivered twice counts once; the member
// that completes the set queues the callback message stored with the plan, which
// names the results hash rather than holding the results, guarded by SET NX on the chord's state,
// and a member failure marks the state and queues the error hook instead), then
// acknowledges and deletes the stream entry.
//   KEYS: stream, result, chord, chord results, chord state
//   ARGV: group, entry id ("" for none), result envelope, lifetime ms, member place
//         ("" when not in a chord), member value JSON, "ok" or "fail", failure JSON
//   Reply: {1 when this call recorded the result, chord: 0 nothing, 1 callback queued,
//           2 chord ended by this failure, -1 chord unknown (expired)}
const RedisScript& complete();

// Puts the next run of a message into the delayed set, due `countdown` ms from the
// server's clock, and acknowledges the delivered entry.
//   KEYS: stream, delayed;  ARGV: group, entry id, countdown ms, message JSON
const RedisScript& retry_later();

// Moves up to ARGV[1] due messages from the delayed set onto the stream; returns how
// many moved.  KEYS: stream, delayed
const RedisScript& promote_due();

}  // namespace vesk_core::tasks::scripts
