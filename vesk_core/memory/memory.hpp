#pragma once
// The process's memory as the rest of the host sees it, and the one header of this folder
// that code outside it includes. Behind it: which allocator runs (jemalloc in the serving
// programs, glibc's malloc in sanitizer builds and tests) and every call into it, which no
// file outside this folder makes.
//
// - heavy_work_arena.hpp: the arena heavy calls allocate from, apart from ordinary ones.
//   Whatever outlives a heavy call is built outside it, by one scope (OutsideHeavyWork) at
//   each place that makes long-lived state: a thread started, a connection or handle a pool
//   keeps, a task queued (outlasting), an object made once for the process. The tests of
//   tests/vesk_core/memory/jemalloc hold that for the heavy roads: a place missed leaves
//   the arena unrenewable and fails them;
// - lasting_memory.hpp: an allocator for libraries whose state outlives the call that made it;
// - memory_return.hpp, memory_returner.hpp: freed memory kept for reuse and handed back to
//   the system once large work has left it behind;
// - heap_cache_hand_back.hpp: a quiet thread's cache of freed blocks handed back;
// - thread_heap.hpp: what the calling thread holds of the heap by the allocator's count, to
//   see what a library's call took.
#include "vesk_core/memory/heap_cache_hand_back.hpp"
#include "vesk_core/memory/heavy_work_arena.hpp"
#include "vesk_core/memory/lasting_memory.hpp"
#include "vesk_core/memory/memory_return.hpp"
#include "vesk_core/memory/memory_returner.hpp"
#include "vesk_core/memory/thread_heap.hpp"
