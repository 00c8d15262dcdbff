// "get_metadata" and "close_document", and the two records that describe a document to the page.
#include "commands/document_commands.h"

#include <string>
#include <utility>

#include "commands/reply.h"
#include "documents/access.h"

namespace larkspan {

void write_metadata(std::string& out, const DocumentMetadata& m) {
  JsonObject obj(out);
  obj.string("path", m.path);
  obj.u64("size_bytes", m.size_bytes);
  obj.string("encoding", m.encoding);
  obj.string("format", dravik::format_name(m.format));
  obj.u64("line_count", m.line_count);
  obj.u64("node_count", m.node_count);
  // Always written as false here; nothing in this record checks the file on disk.
  obj.boolean("modified_on_disk", false);
  obj.close();
}

// A failed info is passed through with its error text unchanged.
Reply write_document_info(const support::Result<DocumentInfo>& info) {
  if (!info) return support::error(info.error());
  std::string out = reply_buffer();
  JsonObject obj(out);
  obj.u64("id", info->id);
  write_metadata(obj.member("metadata"), info->metadata);
  // parse_error becomes an object with message, line, column and byte_offset when present, and
  // null otherwise.
  if (info->parse_error) {
    const auto& e = *info->parse_error;
    JsonObject err(obj.member("parse_error"));
    err.string("message", e.message);
    err.u64("line", e.line);
    err.u64("column", e.column);
    err.u64("byte_offset", e.byte_offset);
    err.close();
  } else {
    obj.null("parse_error");
  }
  obj.close();
  return out;
}

namespace commands {

Reply get_metadata(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  // The callback returns the metadata by value, so the reply is built after with_document has
  // returned.
  auto metadata = with_document(state, id, [](Document& doc) -> support::Result<DocumentMetadata> {
    return metadata_of(doc);
  });
  if (!metadata) return support::error(std::move(metadata).error());
  std::string out = reply_buffer();
  write_metadata(out, *metadata);
  return out;
}

Reply close_document(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  // The qualified name is needed: an unqualified close_document would find this command itself and
  // call it recursively.
  auto closed = larkspan::close_document(state, id);
  if (!closed) return support::error(std::move(closed).error());
  return null_reply();
}

}  // namespace commands
}  // namespace larkspan
