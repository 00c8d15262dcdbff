// The shell's builder: plug-ins, managed states, the command handler and the setup hook.
#include <cstdio>
#include <cstdlib>

#include "builder_parts.h"

namespace shell {

// Writes the message to stderr and ends the process with status 101, so it never returns. The
// `%.*s` form prints exactly `message.size()` bytes, because a string_view need not end in a null
// character.
void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(101);
}

// If no launch key can be generated, the process ends here. Otherwise the Parts starts with that
// key and every other member empty: no plug-ins, no states and no hooks until the setters below
// fill them.
Builder::Builder() {
  auto key = LaunchKey::generate();
  if (!key) fatal(key.error());
  parts_ = std::make_unique<Parts>(Parts{std::move(*key), {}, {}, {}, {}, {}, {}, {}});
}

Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

// A null plug-in is ignored without error. Plug-ins are kept in the order they were added.
Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  if (plugin) parts_->plugins.push_back(std::move(plugin));
  return *this;
}

// States are keyed by type_index, so each type can be managed only once. A second value for the
// same type ends the process through `fatal`. `name` serves only for that message and as the
// stored type name.
Builder& Builder::manage_erased(std::type_index type, const char* name,
                                std::shared_ptr<void> value) {
  if (parts_->states.contains(type)) {
    fatal(std::string("state for type '") + name + "' is already being managed");
  }
  parts_->states.emplace(type, ManagedValue{name, std::move(value)});
  return *this;
}

// This setter and the hook setters below each replace whatever was set before, so only the last
// call counts.
Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}

Builder& Builder::commands(CommandHandler handler) {
  parts_->commands = std::move(handler);
  return *this;
}

Builder& Builder::command_order(std::vector<CommandOrder> commands) {
  parts_->command_order = std::move(commands);
  return *this;
}

Builder& Builder::page_ended(PageHook hook) {
  parts_->page_ended = std::move(hook);
  return *this;
}

Builder& Builder::first_page_data(PageDataHook hook) {
  parts_->first_page_data = std::move(hook);
  return *this;
}

// The sink is moved out and `sink_` is set to null before the call. This means only the first of
// `resolve`/`reject` reaches it, and every later call, or a call on a responder without a sink,
// does nothing.
void Responder::resolve(std::string json) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  sink(true, std::move(json));
}

void Responder::reject(std::string error) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  sink(false, std::move(error));
}

}  // namespace shell
