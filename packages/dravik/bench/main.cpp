// Benchmarks measure steady-state work. Large results (node tables of hundreds of megabytes)
// would otherwise go back to the system after every iteration and be faulted in afresh on the
// next, so that first-touch page faults, not the code, dominate; keeping freed memory in the
// heap makes every iteration after the first reuse warm pages, as a long-running process does.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (std::getenv("DRAVIK_BENCH_COLD") == nullptr) {
    mallopt(M_MMAP_MAX, 0);         // every block from the heap, none mapped on its own
    mallopt(M_TRIM_THRESHOLD, -1);  // and never hand the heap top back
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
