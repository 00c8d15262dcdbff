// The bridge script the page gets at document start, with the launch key and handler name.
#include <string>

#include "shell/request.h"

namespace shell {
namespace {

// Runs at document start in the top frame, before any script of the page. Everything it needs is
// captured here, so later changes of the page's globals cannot redirect it.
constexpr std::string_view kBridge = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__SHELL_BRIDGE__")) return;
  const KEY = "@KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers["@HANDLER@"];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Map();
  let nextId = 1;

  function errorText(err) {
    if (typeof err === "string") return err;
    if (err && typeof err.message === "string") return err.message;
    return String(err);
  }

  function invoke(cmd, args) {
    let text;
    try {
      text = stringify(args === undefined ? {} : args);
    } catch (err) {
      return Promise.reject(errorText(err));
    }
    if (text === undefined) text = "null";
    let sent;
    try {
      sent = post({ key: KEY, cmd: String(cmd), args: text });
    } catch (err) {
      return Promise.reject(errorText(err));
    }
    // A reply arrives as its JSON text: parsing it here costs a fraction of handing over a
    // structured value, which the web view copies object by object between its processes.
    return Promise.resolve(sent).then(
      (text) => {
        try {
          return parse(text);
        } catch {
          throw "the reply is not valid JSON";
        }
      },
      (err) => {
        throw errorText(err);
      },
    );
  }

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listener is not a function");
    const name = String(event);
    const id = nextId++;
    let set = listeners.get(name);
    if (!set) {
      set = new Map();
      listeners.set(name, set);
    }
    set.set(id, handler);
    return invoke("shell:event.listen", { event: name, id }).then(
      () => id,
      (err) => {
        set.delete(id);
        throw err;
      },
    );
  }

  function unlisten(event, id) {
    const name = String(event);
    const set = listeners.get(name);
    if (set) set.delete(id);
    return invoke("shell:event.unlisten", { event: name, id }).then(() => undefined);
  }

  function dispatch(event, payloadJson) {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload = null;
    try {
      payload = parse(payloadJson);
    } catch (err) {
      console.error("shell: malformed event payload for", event, err);
      return;
    }
    for (const [id, handler] of Array.from(set)) {
      try {
        handler({ event, id, payload });
      } catch (err) {
        console.error(err);
      }
    }
  }

  Object.defineProperty(window, "__SHELL_BRIDGE__", {
    value: Object.freeze({ version: 1, invoke, listen, unlisten, dispatch }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos)) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string bridge_script(const LaunchKey& key, std::string_view message_handler,
                          std::string_view extra) {
  std::string script(kBridge);
  // The key is lower-case hex and the handler name an identifier the shell chose: neither needs
  // escaping inside the string literals.
  replace_all(script, "@KEY@", key.hex());
  replace_all(script, "@HANDLER@", message_handler);
  script += extra;
  return script;
}

}  // namespace shell
