// What a Builder gathers before build(): shared by the core and the GTK side of the shell.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/app.h"
#include "shell/request.h"

namespace shell {

struct ManagedValue {
  std::string type_name;
  std::shared_ptr<void> value;
};

struct Builder::Parts {
  LaunchKey key;
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::unordered_map<std::type_index, ManagedValue> states;
  SetupHook setup;
  CommandHandler commands;
  std::vector<CommandOrder> command_order;
  PageHook page_ended;
  PageDataHook first_page_data;
};

}  // namespace shell
