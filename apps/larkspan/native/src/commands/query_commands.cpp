// "run_query": a JSONPath query over an open document.
#include "commands/query_commands.h"

#include <algorithm>

#include "commands/reply.h"
#include "commands/search_commands.h"
#include "documents/access.h"
#include "documents/document_store.h"
#include "dravik/query.h"

namespace larkspan::commands {

Reply run_query(AppState& state, const AppHandle&, Args& args) {
  LARKSPAN_TRY(id, args.u32("id"));
  LARKSPAN_TRY(expr, args.text("expr"));
  LARKSPAN_TRY(limit, args.usize("limit"));
  // A limit of 0 becomes 1, and anything above kQueryRowCap is cut to it: 80000 becomes 50000.
  const std::uint64_t row_limit = limit == 0 ? 1 : std::min(limit, kQueryRowCap);
  // The size limit read from the state is handed to ensure_value for this query.
  const std::uint64_t size_limit = state.effective_query_limit();

  auto found =
      with_document(state, id, [&](Document& doc) -> support::Result<Timed<dravik::QueryResult>> {
        // A failure in the value step is the reply, before the tree check below.
        auto value = ensure_value(doc, size_limit);
        if (!value.ok()) return support::error(std::move(value).error());
        // Checked after the value step, which may already have cached the value.
        if (!doc.index) return support::error(std::string(kNoTree));
        // timed runs the query and pairs its result with the elapsed milliseconds, which the reply
        // reports as "execution_ms".
        return timed([&] {
          return dravik::run_jsonpath(*doc.index, doc.text.bytes(), value.value()->root(), expr,
                                      row_limit);
        });
      });
  if (!found.ok()) return support::error(std::move(found).error());

  std::string out = reply_buffer();
  JsonObject obj(out);
  write_tree_rows(obj, found->result.rows);
  // "count" is the result's total, while "nodes" holds the rows the row limit let through;
  // "truncated" is copied from the result.
  obj.u64("count", found->result.total);
  obj.u64("execution_ms", found->ms);
  obj.boolean("truncated", found->result.truncated);
  obj.close();
  return out;
}

}  // namespace larkspan::commands
