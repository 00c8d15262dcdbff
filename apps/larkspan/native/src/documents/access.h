// Document access: the steps every command on an open document shares.
//
//   auto rows = with_tree(state, id, kNoTree, [&](Document& doc, const dravik::DocumentIndex&
//   index)
//                             -> support::Result<std::vector<dravik::TreeRow>> { ... });
//
// with_document locks `documents` ("state lock poisoned" when an earlier holder failed), finds the
// document ("unknown document id") and runs `work` on it under the lock; with_tree also requires
// the node table and fails with the given wording when there is none. The lock is released
// before the result is returned, so callers write their reply after release. `work` returns a
// support::Result of anything; an exception thrown by it poisons the lock and propagates (the
// handler turns it into an error text).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "state/app_state.h"
#include "support/result.h"

namespace larkspan {

inline constexpr std::string_view kStateLockPoisoned = "state lock poisoned";
inline constexpr std::string_view kUnknownDocumentId = "unknown document id";
inline constexpr std::string_view kUnknownNodeId = "unknown node id";
inline constexpr std::string_view kNoTreeRawView =
    "document has no parsed tree (open it in Raw view)";
inline constexpr std::string_view kNoTreeSearch = "document has no parsed tree to search";
inline constexpr std::string_view kNoTree = "document has no parsed tree";

template <typename Work>
auto with_document(AppState& state, std::uint32_t id, Work&& work)
    -> std::invoke_result_t<Work, Document&> {
  auto held = state.documents.lock();
  if (held.poisoned()) return support::error(std::string(kStateLockPoisoned));
  auto found = held->find(id);
  if (found == held->end()) return support::error(std::string(kUnknownDocumentId));
  return std::forward<Work>(work)(found->second);
}

template <typename Work>
auto with_tree(AppState& state, std::uint32_t id, std::string_view no_tree, Work&& work)
    -> std::invoke_result_t<Work, Document&, const dravik::DocumentIndex&> {
  return with_document(
      state, id,
      [&](Document& doc) -> std::invoke_result_t<Work, Document&, const dravik::DocumentIndex&> {
        if (!doc.index) return support::error(std::string(no_tree));
        return std::forward<Work>(work)(doc, *doc.index);
      });
}

}  // namespace larkspan
