// Benchmarks measure steady-state work. Large results (node tables of hundreds of megabytes)
// would otherwise go back to the system after every iteration and be faulted in afresh on the
// next, so that first-touch page faults, not the code, dominate; keeping freed memory in the
// heap makes every iteration after the first reuse warm pages, as a long-running process does.
//
// The runs of the benchmarks are interleaved in random order by default: a machine whose speed
// drifts for seconds at a time (a virtual machine's memory settling after the corpora are made)
// then slows the scanner and the yardstick it is compared with alike, rather than whichever runs
// first. A later --benchmark_enable_random_interleaving=false runs them in order.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (std::getenv("DRAVIK_BENCH_COLD") == nullptr) {
    mallopt(M_MMAP_MAX, 0);         // every block from the heap, none mapped on its own
    mallopt(M_TRIM_THRESHOLD, -1);  // and never hand the heap top back
  }
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
