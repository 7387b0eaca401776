#pragma once
// Counts every global operator new in the bench binary (a steady step should allocate nothing).
#include <cstdint>

namespace BenchAlloc {
uint64_t Count();
// While on, every allocation also calls ragwalk_bench_alloc_hit() (a breakpoint for gdb).
void SetWatch(bool on);
}  // namespace BenchAlloc
