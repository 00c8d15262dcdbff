// What a page of the window leaves behind when it ends (a reload, or the end of its web
// process): the documents it opened, which no later page knows the ids of.
#pragma once

#include <string>
#include <vector>

#include "state/app_state.h"

namespace larkspan::lib {

// A pasted text that no file holds, under its tab's name.
struct PastedText {
  std::string name;
  std::string text;
};

// Closes every open document. Answers the pasted texts among them, in the order they were
// opened, so that the next page can offer them again instead of losing them.
std::vector<PastedText> close_page_documents(AppState& state);

// The payload of the "pasted-recovered" event: [{"name": ..., "text": ...}, ...].
std::string recovered_payload(const std::vector<PastedText>& texts);

}  // namespace larkspan::lib
