// The capability check: operation tables, grants and refused permissions.
#include "shell/capability.h"

#include <gtest/gtest.h>

#include <set>

namespace shell {
namespace {

// The capability the application window uses: the defaults, close and destroy, and three of the
// five dialogs.
Capability main_capability() {
  return {"default",
          {"main"},
          true,
          {std::string(kDefaultPermissions), "window.close", "window.destroy", "dialog.open",
           "dialog.save", "dialog.message"}};
}

// Every known operation name is non-empty and appears once, and the default set holds 92
// operations.
TEST(Capability, OperationTablesHaveNoGapsOrRepeats) {
  std::set<std::string_view> seen;
  for (auto op : known_operations()) {
    EXPECT_FALSE(op.empty());
    EXPECT_TRUE(seen.insert(op).second) << op;
  }
  EXPECT_EQ(default_operations().size(), 92u);
}

TEST(Capability, MainWindowAllowsExactlyItsOperations) {
  const Capability caps[] = {main_capability()};
  auto ac = AccessControl::build(caps);
  ASSERT_TRUE(ac) << ac.error();
  // 97 is the 92 defaults plus the five operations named in main_capability.
  EXPECT_EQ(ac->allowed("main").size(), 97u);

  struct Case {
    std::string_view window;
    bool local;
    std::string_view op;
    bool allowed;
  };
  const Case cases[] = {
      {"main", true, "dialog.open", true},
      {"main", true, "dialog.save", true},
      {"main", true, "dialog.message", true},
      {"main", true, "dialog.confirm", false},
      {"main", true, "dialog.ask", false},
      {"main", true, "event.listen", true},
      {"main", true, "window.destroy", true},
      {"main", true, "window.close", true},
      {"main", true, "window.set_title", false},
      {"main", true, "app.version", true},
      {"main", true, "clipboard.read_text", false},  // granted by name only
      {"main", true, "no.such_operation", false},
      {"main", false, "event.listen", false},  // a remote page gets nothing
      {"other", true, "event.listen", false},  // nor does another window
  };
  // Each case checks one window, page-locality flag and operation. A non-local page and a window
  // the capability does not list are refused even operations the defaults hold.
  for (const auto& c : cases) {
    EXPECT_EQ(ac->check(c.window, c.local, c.op).ok(), c.allowed) << c.op << " " << c.window;
  }
  // A refusal names both the operation and the window.
  EXPECT_EQ(ac->check("main", true, "dialog.confirm").error(),
            "shell operation `dialog.confirm` is not allowed on window `main`");
}

// One misspelled permission fails the whole build, and the error names the capability and the
// permission.
TEST(Capability, UnknownPermissionFailsTheBuild) {
  const Capability caps[] = {{"default", {"main"}, true, {"dialog.opne"}}};
  auto ac = AccessControl::build(caps);
  ASSERT_FALSE(ac);
  EXPECT_EQ(ac.error(), "capability default: unknown permission dialog.opne");
}

}  // namespace
}  // namespace shell
