// The stores in the configuration folder and their commands.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "host/config_dir.h"
#include "host/stores.h"
#include "test_support.h"

namespace larkspan {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;
using testing::FakeAppHandle;
using testing::read_file;

// Gives `depth` opening brackets followed by as many closing ones, for example nested(3) is
// "[[[]]]". It probes the nesting limit of loaded stores.
std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

class StoreTest : public CommandTest {
 protected:
  // This is the same folder the fixture's FakeAppHandle answers as its config dir.
  fs::path config() const { return dir_.path() / "config"; }
};

TEST_F(StoreTest, FirstLoadCreatesTheFolderAndAnswersNull) {
  // A first load creates the folder even though there is nothing to read, and answers null.
  EXPECT_EQ(ok("settings_load", "{}"), "null");
  EXPECT_TRUE(fs::is_directory(config()));
  EXPECT_EQ(ok("session_load", "{}"), "null");
}

TEST_F(StoreTest, EveryAccessCreatesAllMissingParents) {
  // The handle's folder lies three levels below anything that exists, so loading has to create
  // every parent.
  FakeAppHandle deep(dir_.path() / "a" / "b" / "c");
  ASSERT_TRUE(host::load_store(deep, host::kSettingsFile).ok());
  EXPECT_TRUE(fs::is_directory(dir_.path() / "a" / "b" / "c"));
}

TEST_F(StoreTest, SaveWritesThePrettyFormAndLoadAnswersCompact) {
  EXPECT_EQ(ok("settings_save", R"({"value":{"b":1,"a":[]}})"), "null");
  // The saved file is indented by two spaces and keeps the members in the order they were sent,
  // "b" before "a". A load answers the compact form.
  EXPECT_EQ(read_file(config() / "settings.json"), "{\n  \"b\": 1,\n  \"a\": []\n}");
  EXPECT_EQ(ok("settings_load", "{}"), R"({"b":1,"a":[]})");
  // The session store is a file of its own.
  EXPECT_EQ(ok("session_load", "{}"), "null");
  EXPECT_EQ(ok("session_save", R"({"value":[{"x":"y"}]})"), "null");
  EXPECT_EQ(read_file(config() / "session.json"), "[\n  {\n    \"x\": \"y\"\n  }\n]");
  EXPECT_EQ(ok("session_load", "{}"), R"([{"x":"y"}])");
  EXPECT_EQ(ok("settings_load", "{}"), R"({"b":1,"a":[]})");
}

TEST_F(StoreTest, ValuesRoundTripAsSent) {
  struct Case {
    std::string sent;
    std::string loaded;
  };
  const Case cases[] = {
      {"1.50", "1.50"},
      {"1E+2", "1E+2"},
      {"null", "null"},
      {"{}", "{}"},
      {R"({"z":1,"a":2,"z":3})", R"({"z":3,"a":2})"},
      {R"("\u00e9\/\u0001")", "\"\xc3\xa9/\\u0001\""},
      {R"([true,false,"\"\\"])", R"([true,false,"\"\\"])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok("settings_save", "{\"value\":" + c.sent + "}"), "null") << c.sent;
    EXPECT_EQ(ok("settings_load", "{}"), c.loaded) << c.sent;
  }
}

TEST_F(StoreTest, UnreadableOrMalformedFilesLoadAsNull) {
  // The cases are: empty, literal null, trailing text, a byte-order mark, an invalid byte, cut-off
  // input and 128 levels of nesting. Each is written raw and loads as null instead of failing.
  const std::string cases[] = {
      "", "null", "{} x", "\xef\xbb\xbf{}", "{\"a\":\xff}", "{\"a\":", nested(128),
  };
  fs::create_directories(config());
  for (const std::string& text : cases) {
    std::ofstream(config() / "settings.json", std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(ok("settings_load", "{}"), "null") << text;
  }
  // 127 levels still load, so the limit falls between 127 and 128.
  std::ofstream(config() / "settings.json", std::ios::binary | std::ios::trunc) << nested(127);
  EXPECT_EQ(ok("settings_load", "{}"), nested(127));
}

TEST_F(StoreTest, AFolderInPlaceOfTheStoreLoadsNullAndRefusesSaves) {
  fs::create_directories(config() / "session.json");
  EXPECT_EQ(ok("session_load", "{}"), "null");
  // The load hides the folder by answering null, but the save reports the OS error together with
  // the store's file name.
  EXPECT_EQ(err("session_save", R"({"value":1})"),
            "cannot write session.json: Is a directory (os error 21)");
}

TEST_F(StoreTest, SaveReplacesTheWholeFileAndKeepsItsPermissions) {
  EXPECT_EQ(ok("settings_save", R"({"value":{"long":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})"),
            "null");
  fs::permissions(config() / "settings.json", fs::perms(0640));
  // The shorter value must replace the longer one whole, with no tail of the old text. The 0640
  // mode set by hand must survive.
  EXPECT_EQ(ok("settings_save", R"({"value":7})"), "null");
  EXPECT_EQ(read_file(config() / "settings.json"), "7");
  EXPECT_EQ(fs::status(config() / "settings.json").permissions(), fs::perms(0640));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(config()), fs::directory_iterator()), 1);
}

TEST_F(StoreTest, FolderErrors) {
  // A handle given no folder cannot resolve one. A folder under a regular file fails with os error
  // 20, on load and on save alike.
  FakeAppHandle homeless;
  EXPECT_EQ(host::load_store(homeless, host::kSettingsFile).error(),
            "cannot resolve config dir: unknown path");
  dir_.write("file", "x");
  FakeAppHandle under_file(dir_.path() / "file" / "config");
  EXPECT_EQ(host::load_store(under_file, host::kSessionFile).error(),
            "cannot create config dir: Not a directory (os error 20)");
  auto value = json::read("1");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(host::save_store(under_file, host::kSettingsFile, value->root()).error(),
            "cannot create config dir: Not a directory (os error 20)");
}

TEST_F(StoreTest, ArgumentErrorsWriteNothing) {
  // A missing "value" fails before anything is written, so no file appears. An explicit null is
  // then stored as the text null.
  EXPECT_EQ(err("settings_save", "{}"),
            "invalid args `value` for command `settings_save`: command settings_save missing "
            "required key value");
  EXPECT_EQ(err("session_save", R"({"val":1})"),
            "invalid args `value` for command `session_save`: command session_save missing "
            "required key value");
  EXPECT_FALSE(fs::exists(config() / "settings.json"));
  // null is a value like any other for the opaque stores.
  EXPECT_EQ(ok("settings_save", R"({"value":null})"), "null");
  EXPECT_EQ(read_file(config() / "settings.json"), "null");
}

TEST_F(StoreTest, SetQueryLimit) {
  struct Case {
    std::string args;
    // A value here is what the command must store; an empty one means the call fails.
    std::optional<std::uint64_t> stored;  // none: the call fails
    std::string error;
  };
  const Case cases[] = {
      {R"({"bytes":268435456})", 268435456, ""},
      {R"({"bytes":0})", 0, ""},
      {R"({"bytes":1})", 1, ""},
      {R"({"bytes":18446744073709551615})", 18446744073709551615ull, ""},
      {R"({"bytes":-1})", std::nullopt,
       "invalid args `bytes` for command `set_query_limit`: invalid value: integer `-1`, "
       "expected u64"},
      {R"({"bytes":1.5})", std::nullopt,
       "invalid args `bytes` for command `set_query_limit`: invalid type: floating point `1.5`, "
       "expected u64"},
      {R"({"bytes":"5"})", std::nullopt,
       "invalid args `bytes` for command `set_query_limit`: invalid type: string \"5\", expected "
       "u64"},
      {"{}", std::nullopt,
       "invalid args `bytes` for command `set_query_limit`: command set_query_limit missing "
       "required key bytes"},
  };
  for (const Case& c : cases) {
    // The limit is reset before each case, so a failing call can be shown to leave the sentinel
    // 12345 untouched.
    state_.query_limit.store(12345);
    auto reply = call("set_query_limit", c.args);
    if (c.stored) {
      ASSERT_TRUE(reply.ok()) << c.args << ": " << reply.error();
      EXPECT_EQ(reply.value(), "null");
      EXPECT_EQ(state_.query_limit.load(), *c.stored) << c.args;
    } else {
      ASSERT_FALSE(reply.ok()) << c.args;
      EXPECT_EQ(reply.error(), c.error);
      EXPECT_EQ(state_.query_limit.load(), 12345u) << c.args;
    }
  }
  state_.query_limit.store(0);
  // A stored 0 is accepted as sent, but the effective limit then answers 67108864.
  EXPECT_EQ(state_.effective_query_limit(), 67108864u);
}

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  // The old value is copied before setenv, because the pointer getenv returns may not outlive the
  // change. A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // This puts back the value seen at construction, or unsets the variable when there was none.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ConfigDirTest, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;  // empty: the account's home folder
  };
  // An absolute XDG_CONFIG_HOME is used as is. A relative or empty one falls back to HOME/.config.
  // With HOME also empty, the account's home is found some other way.
  const Case cases[] = {
      {"/xdg/conf", "/home/u", "/xdg/conf/app.example"},
      {"relative/conf", "/home/u", "/home/u/.config/app.example"},
      {"", "/home/u", "/home/u/.config/app.example"},
      {nullptr, "/home/v", "/home/v/.config/app.example"},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto dir = host::config_dir_for("app.example");
    ASSERT_TRUE(dir.ok()) << dir.error();
    // The real home folder is not known here, so only the last two components are checked.
    if (c.expected.empty()) {
      EXPECT_EQ(dir->filename(), "app.example");
      EXPECT_EQ(dir->parent_path().filename(), ".config");
    } else {
      EXPECT_EQ(dir.value(), fs::path(c.expected));
    }
  }
}

}  // namespace
}  // namespace larkspan
