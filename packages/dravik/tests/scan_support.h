// The node table of a text that must scan, for tests that build on it.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "dravik/parse.h"

namespace dravik {

inline DocumentIndex scan(std::string_view text) {
  ScanResult result = scan_document(text);
  EXPECT_TRUE(result.ok()) << text;
  return result.ok() ? std::move(result).value() : DocumentIndex{};
}

}  // namespace dravik
