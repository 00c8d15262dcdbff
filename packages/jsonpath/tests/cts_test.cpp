// Runs the public JSONPath compliance suite: every case, failures listed by name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
#include "jsonpath/jsonpath.h"
#include "test_support.h"

namespace {

// An empty string stands for "could not open", so the suite test below treats a missing file and
// an empty file alike and skips. Binary mode keeps the bytes unchanged.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Values and paths of one expected outcome against the actual nodelist.
bool same_nodes(const jsonpath::NodeList& got, const json::Value& values,
                const json::Value* paths) {
  // Checks the size first so that at(i) stays in range. Nodes are compared position by position,
  // so the right nodes in a different order fail. A null paths means the case gives no expected
  // paths, and only values are checked.
  if (got.size() != values.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (!jsonpath_test::deep_equal(got.value(i), values.at(i))) return false;
    if (paths && got.path_text(i) != paths->at(i).as_string()) return false;
  }
  return true;
}

// Renders the actual nodelist for failure messages, e.g. two matches give "[$[0] = 1, $[1] = 2]".
std::string describe(const jsonpath::NodeList& got) {
  std::string s = "[";
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i) s += ", ";
    s += got.path_text(i) + " = " + json::to_compact(got.value(i));
  }
  return s + "]";
}

// Skips rather than fails when the suite file cannot be read. Every case is run and its outcome
// collected, so one run reports all failures together.
TEST(ComplianceSuite, EveryCasePasses) {
  const std::string text = read_file(LARKSPAN_SHARED_DIR "/testdata/jsonpath-cts/cts.json");
  if (text.empty()) GTEST_SKIP() << "compliance suite not found";
  auto doc = json::read(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::optional<json::Value> tests = doc->root().find("tests");
  ASSERT_TRUE(tests && tests->is_array());

  std::vector<std::string> failures;
  std::size_t passed = 0;
  for (std::size_t k = 0; k < tests->size(); ++k) {
    json::Value c = tests->at(k);
    std::string name(c.find("name")->as_string());
    std::string selector(c.find("selector")->as_string());
    auto query = jsonpath::parse(selector);
    std::optional<json::Value> invalid = c.find("invalid_selector");
    // A case flagged invalid_selector passes only if parsing fails. No document is evaluated for
    // it.
    if (invalid && invalid->as_bool()) {
      if (query.ok()) {
        failures.push_back(name + ": " + selector + " parsed but is invalid");
      } else {
        ++passed;
      }
      continue;
    }
    if (!query.ok()) {
      failures.push_back(name + ": " + selector + " failed to parse at " +
                         std::to_string(query.error().position) + ": " + query.error().message);
      continue;
    }
    auto got = jsonpath::evaluate_nodes(*query, *c.find("document"));
    if (!got.ok()) {
      failures.push_back(name + ": " + got.error());
      continue;
    }
    bool ok = false;
    // A case has either "result", one exact nodelist, or "results", a list of accepted nodelists
    // where matching any one passes. Each may come with its own path lists.
    if (auto result = c.find("result")) {
      auto paths = c.find("result_paths");
      ok = same_nodes(*got, *result, paths ? &*paths : nullptr);
    } else if (auto results = c.find("results")) {
      auto paths = c.find("results_paths");
      for (std::size_t i = 0; i < results->size() && !ok; ++i) {
        // The expected path list is copied into a local so its address can be passed. When there
        // are no paths, nullptr is passed and p goes unused.
        json::Value p = paths ? paths->at(i) : json::Value();
        ok = same_nodes(*got, results->at(i), paths ? &p : nullptr);
      }
    }
    if (ok) {
      ++passed;
    } else {
      failures.push_back(name + ": " + selector + " gave " + describe(*got));
    }
  }
  std::string list;
  for (const std::string& f : failures) list += "\n  " + f;
  // There is a single expectation after the loop, so a failure lists every failing case instead of
  // stopping at the first.
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << tests->size()
                                << " cases failed:" << list;
  // The pass count is printed even when every case passes.
  std::cout << "compliance: " << passed << " of " << tests->size() << " cases pass\n";
}

}  // namespace
