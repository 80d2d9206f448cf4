/*
 * Holds the queue's state changes as three Lua scripts, each built on the first call and shared by
 * later callers. They work on the same stream: retry_later() parks a message in the sorted set,
 * promote_due() brings it back, and complete() ends it.
 */
#include "vesk_core/tasks/redis_task_scripts.hpp"

namespace vesk_core::tasks::scripts {

const RedisScript& complete() {
    // With size 3, the member storing the third field sees HLEN 3 and sets the state to 'fired'. A
    // later failure finds that key taken and replies 0, so callback and error hook never both get
    // queued.
    static const RedisScript script(R"lua(
local stored = redis.call('SET', KEYS[2], ARGV[3], 'NX', 'PX', ARGV[4])
local chord = 0
if ARGV[5] ~= '' then
  local meta = redis.call('HMGET', KEYS[3], 'size', 'callback', 'hook_head', 'hook_tail')
  if not meta[1] then
    chord = -1
  elseif ARGV[7] == 'ok' then
    if redis.call('HSETNX', KEYS[4], ARGV[5], ARGV[6]) == 1 then
      redis.call('PEXPIRE', KEYS[4], ARGV[4])
      local size = tonumber(meta[1])
      if redis.call('HLEN', KEYS[4]) >= size and redis.call('SET', KEYS[5], 'fired', 'NX', 'PX', ARGV[4]) then
        redis.call('XADD', KEYS[1], '*', 'm', meta[2])
        chord = 1
      end
    end
  elseif redis.call('SET', KEYS[5], 'failed', 'NX', 'PX', ARGV[4]) then
    chord = 2
    if meta[3] then
      redis.call('XADD', KEYS[1], '*', 'm', meta[3] .. ARGV[8] .. meta[4])
    end
  end
end
if ARGV[2] ~= '' then
  redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])
  redis.call('XDEL', KEYS[1], ARGV[2])
end
if stored then
  return {1, chord}
end
return {0, chord}
)lua");
    return script;
}

const RedisScript& retry_later() {
    // TIME gives seconds and microseconds: {1700, 250900} with a countdown of 2000 is due at
    // 1700000 + 250 + 2000 = 1702250.
    static const RedisScript script(R"lua(
local now = redis.call('TIME')
local due = tonumber(now[1]) * 1000 + math.floor(tonumber(now[2]) / 1000) + tonumber(ARGV[3])
redis.call('ZADD', KEYS[2], due, ARGV[4])
if ARGV[2] ~= '' then
  redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])
  redis.call('XDEL', KEYS[1], ARGV[2])
end
return due
)lua");
    return script;
}

const RedisScript& promote_due() {
    static const RedisScript script(R"lua(
local now = redis.call('TIME')
local limit = tonumber(now[1]) * 1000 + math.floor(tonumber(now[2]) / 1000)
local due = redis.call('ZRANGEBYSCORE', KEYS[2], '-inf', limit, 'LIMIT', 0, tonumber(ARGV[1]))
for _, message in ipairs(due) do
  redis.call('XADD', KEYS[1], '*', 'm', message)
  redis.call('ZREM', KEYS[2], message)
end
return #due
)lua");
    return script;
}

}  // namespace vesk_core::tasks::scripts
