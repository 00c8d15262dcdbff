// Closing the documents of an ended page and keeping its pasted texts.
#include "lib/page_end.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "documents/document_store.h"
#include "json/writer.h"

namespace larkspan::lib {

std::vector<PastedText> close_page_documents(AppState& state) {
  std::vector<std::uint32_t> ids;
  std::vector<std::pair<std::uint32_t, PastedText>> pasted;
  {
    auto held = state.documents.lock();
    if (held.poisoned()) return {};
    for (const auto& [id, doc] : *held) {
      ids.push_back(id);
      if (doc.file_path.empty()) {
        const std::string_view bytes = doc.text.bytes();
        pasted.push_back({id, PastedText{doc.path, std::string(bytes)}});
      }
    }
  }
  // One at a time, as "close_document" does, so that the path map follows each close.
  for (const std::uint32_t id : ids) (void)close_document(state, id);
  std::ranges::sort(pasted, {}, &std::pair<std::uint32_t, PastedText>::first);
  std::vector<PastedText> texts;
  texts.reserve(pasted.size());
  for (auto& entry : pasted) texts.push_back(std::move(entry.second));
  return texts;
}

std::string recovered_payload(const std::vector<PastedText>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":";
    json::write_string(out, texts[i].name);
    out += ",\"text\":";
    json::write_string(out, texts[i].text);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace larkspan::lib
