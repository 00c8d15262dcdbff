// The settings as the page uses them: what it stored in settings.json, every member its rules
// refuse replaced by the default, read through the rules file the page itself reads
// (larkspan_setting_rules.h), so that what the start prepares is what the page then asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace larkspan::lib {

class PageSettings {
 public:
  // `stored`: the text of settings.json, none when there is none. A text that is not one JSON
  // object leaves every default, as the page's load does.
  explicit PageSettings(std::optional<std::string_view> stored);
  // The values are views into the text held here.
  PageSettings(const PageSettings&) = delete;
  PageSettings& operator=(const PageSettings&) = delete;

  // The value the page uses for the setting `key`: the stored one when the rules take it, else
  // the rules' default; null for a key the rules do not name.
  json::Value get(std::string_view key) const;

  // The view a document of `format` ("json", "jsonl" or "ndjson") first opens in; `parsed` is
  // false for one that did not parse.
  std::string first_view(std::string_view format, bool parsed) const;

  // The depth a new tree view asks "expand_to_depth" for; none when it asks for nothing.
  std::optional<std::uint32_t> tree_depth() const;

 private:
  std::string text_;
  std::optional<json::Document> stored_;
};

}  // namespace larkspan::lib
