// "get_metadata" and "close_document", and the two records that describe a document to the page.
#pragma once

#include <string>

#include "commands/args.h"
#include "commands/handler.h"
#include "documents/document_store.h"
#include "support/result.h"

namespace larkspan {

void write_metadata(std::string& out, const DocumentMetadata& metadata);
// The DocumentInfo reply, or the error passed through.
Reply write_document_info(const support::Result<DocumentInfo>& info);

}  // namespace larkspan

namespace larkspan::commands {

CommandBody get_metadata;
CommandBody close_document;

}  // namespace larkspan::commands
