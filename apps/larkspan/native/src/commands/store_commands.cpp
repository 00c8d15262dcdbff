// The store commands (settings, session, recent files) and the in-memory value limit.
#include "commands/store_commands.h"

#include "commands/reply.h"
#include "host/recent.h"
#include "host/stores.h"
#include "state/app_state.h"

namespace larkspan::commands {

// Settings and session loads ignore the app state and take no document lock; the reply is whatever
// host::load_store answers for that file.
Reply settings_load(AppState&, const AppHandle& app, Args&) {
  return host::load_store(app, host::kSettingsFile);
}

Reply settings_save(AppState&, const AppHandle& app, Args& args) {
  // A missing or malformed `value` ends the command here with the argument error, so
  // host::save_store is only called with a decoded value.
  LARKSPAN_TRY(value, args.value("value"));
  return host::save_store(app, host::kSettingsFile, value);
}

Reply session_load(AppState&, const AppHandle& app, Args&) {
  return host::load_store(app, host::kSessionFile);
}

Reply session_save(AppState&, const AppHandle& app, Args& args) {
  LARKSPAN_TRY(value, args.value("value"));
  return host::save_store(app, host::kSessionFile, value);
}

Reply recent_list(AppState&, const AppHandle& app, Args&) {
  return host::recent_list(app);
}

Reply recent_add(AppState&, const AppHandle& app, Args& args) {
  // The path goes to the host as sent; nothing here checks that the file exists.
  LARKSPAN_TRY(path, args.text("path"));
  return host::recent_add(app, path);
}

Reply recent_remove(AppState&, const AppHandle& app, Args& args) {
  LARKSPAN_TRY(path, args.text("path"));
  return host::recent_remove(app, path);
}

Reply recent_toggle_pin(AppState&, const AppHandle& app, Args& args) {
  LARKSPAN_TRY(path, args.text("path"));
  return host::recent_toggle_pin(app, path);
}

Reply recent_clear(AppState&, const AppHandle& app, Args&) {
  return host::recent_clear(app);
}

Reply set_query_limit(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(bytes, args.u64("bytes"));
  // No range test: 0 restores the default, and any other number is taken as it is.
  state.query_limit.store(bytes);
  return null_reply();
}

}  // namespace larkspan::commands
