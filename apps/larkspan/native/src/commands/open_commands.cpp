// "open_document", "open_text", "update_text" and "reload_document": argument decoding and the
// DocumentInfo reply around the opening steps of documents/opening.h.
#include "commands/open_commands.h"

#include "commands/document_commands.h"
#include "documents/opening.h"

namespace larkspan::commands {

// Each body decodes its members in order, and the first failure is returned at once.
Reply open_document(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(path, args.text("path"));
  // The opening step's result goes straight to write_document_info, which builds the reply.
  return write_document_info(open_file(state, path));
}

Reply open_text(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(name, args.text("name"));
  LARKSPAN_TRY(text, args.document_text("text"));
  // The pasted text is moved into the new document without being copied again.
  return write_document_info(open_pasted_text(state, name, std::move(text)));
}

Reply update_text(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(text, args.document_text("text"));
  // Replaces the text of the open document `id` rather than opening a new one.
  return write_document_info(replace_text(state, id, std::move(text)));
}

Reply reload_document(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  return write_document_info(reload_file(state, id));
}

}  // namespace larkspan::commands
