// The public parsing suite: every y_ file must be read, every n_ file refused, and each i_ file
// gets the treatment README.md lists (numbers of any size accepted, everything else refused).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"

namespace {

namespace fs = std::filesystem;

fs::path suite_dir() {
  return fs::path(LARKSPAN_SHARED_DIR) / "testdata/json-test-suite/test_parsing";
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(JsonTestSuite, AcceptsEveryYAndRefusesEveryN) {
  if (!fs::is_directory(suite_dir())) GTEST_SKIP() << "no test suite at " << suite_dir();
  std::vector<std::string> wrong;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(suite_dir())) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 2 || name[1] != '_') continue;
    const bool accept = name[0] == 'y' || name.starts_with("i_number_");
    const std::string text = slurp(entry.path());
    const auto doc = json::read(text);
    ++files;
    if (doc.ok() != accept) {
      wrong.push_back(name + (doc.ok() ? ": accepted" : ": refused with " + doc.error()));
      continue;
    }
    if (doc.ok()) {
      // What was read writes back to text that reads the same.
      const std::string compact = json::to_compact(doc->root());
      const auto again = json::read(compact);
      if (!again.ok() || json::to_compact(again->root()) != compact) {
        wrong.push_back(name + ": compact form does not read back");
      }
    }
  }
  std::sort(wrong.begin(), wrong.end());
  EXPECT_GT(files, 300);
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

}  // namespace
