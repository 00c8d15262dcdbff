// The page's settings by the page's own rules (see page_settings.h).
#include "lib/page_settings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "larkspan_setting_rules.h"

namespace larkspan::lib {
namespace {

// The rules file, read once; none only if the build copied in a text that is not JSON, and then
// nothing is prepared ahead of the page.
const std::optional<json::Document>& rules() {
  static const std::optional<json::Document> doc = []() -> std::optional<json::Document> {
    auto read = json::read(kSettingRulesJson);
    if (!read) return std::nullopt;
    return std::move(read).value();
  }();
  return doc;
}

// The member `key` of `object`; null when there is none.
json::Value member(json::Value object, std::string_view key) {
  return object.find(key).value_or(json::Value());
}

json::Value rules_member(std::string_view key) {
  return rules() ? member(rules()->root(), key) : json::Value();
}

// A JSON number as the page holds it (a double); none when the page would not have a finite one.
std::optional<double> number_of(json::Value value) {
  if (!value.is_number()) return std::nullopt;
  const std::string_view text = value.number_text();
  double out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// Whether the page keeps a stored value under `rule`: one of its choices, a number within its
// range (and whole when it must be), or else a value of its default's kind.
bool usable(json::Value rule, json::Value value) {
  if (const auto choices = rule.find("choices")) {
    if (!value.is_string()) return false;
    for (std::size_t i = 0; i < choices->size(); ++i) {
      if (choices->at(i).as_string() == value.as_string()) return true;
    }
    return false;
  }
  if (const auto min = rule.find("min")) {
    const auto x = number_of(value);
    const auto low = number_of(*min);
    const auto high = number_of(member(rule, "max"));
    if (!x || !low || !high || *x < *low || *x > *high) return false;
    const auto whole = rule.find("whole");
    return !(whole && whole->as_bool()) || std::trunc(*x) == *x;
  }
  return value.kind() == member(rule, "default").kind();
}

}  // namespace

PageSettings::PageSettings(std::optional<std::string_view> stored) {
  if (!stored) return;
  text_ = *stored;
  auto doc = json::read(text_);
  if (doc && doc->root().is_object()) stored_ = std::move(doc).value();
}

json::Value PageSettings::get(std::string_view key) const {
  const auto rule = rules_member("settings").find(key);
  if (!rule) return {};
  if (stored_) {
    if (const auto value = stored_->root().find(key); value && usable(*rule, *value)) {
      return *value;
    }
  }
  return member(*rule, "default");
}

std::string PageSettings::first_view(std::string_view format, bool parsed) const {
  const json::Value views = rules_member("firstView");
  if (!parsed) return std::string(member(views, "unparsed").as_string());
  if (const auto view = member(views, "byFormat").find(format)) {
    return std::string(view->as_string());
  }
  return std::string(get("defaultView").as_string());
}

std::optional<std::uint32_t> PageSettings::tree_depth() const {
  const auto depth = number_of(get("collapseDepth"));
  const auto above = number_of(rules_member("treeExpandsAbove"));
  if (!depth || !above || !(*depth > *above)) return std::nullopt;
  // The page sends the number as it holds it; only a whole one fits the command's argument.
  if (std::trunc(*depth) != *depth || *depth > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*depth);
}

}  // namespace larkspan::lib
