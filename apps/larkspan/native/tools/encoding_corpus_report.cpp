// Prints how the encoding detector does on the corpus of the encoding tests: per encoding and
// size band, the samples whose decoded text equals the original.
//
//     encoding-corpus-report [fixture]
#include <cstdio>
#include <filesystem>

#include "documents/encoding.h"
#include "encoding_corpus_support.h"

int main(int argc, char** argv) {
  const std::filesystem::path fixture = argc > 1
                                            ? std::filesystem::path(argv[1])
                                            : std::filesystem::path(LARKSPAN_SOURCE_DIR) /
                                                  "apps/larkspan/native/tests/data/corpus_text.tsv";
  const auto corpus = larkspan::testing::build_corpus(fixture);
  if (corpus.empty()) {
    std::fprintf(stderr, "no corpus text at %s\n", fixture.c_str());
    return 1;
  }
  const auto outcomes = larkspan::testing::run_corpus(
      corpus, [](std::string_view sample) { return larkspan::encoding::detect(sample); });
  std::fputs(larkspan::testing::corpus_table(outcomes).c_str(), stdout);
  return 0;
}
