// "run_diff": a structural comparison of two open documents.
#pragma once

#include "commands/args.h"
#include "commands/handler.h"
#include "dravik/diff.h"
#include "json/value.h"

namespace larkspan::commands {

CommandBody run_diff;

// Decodes the `mode` argument: {"mode": "by_index"}, {"mode": "by_key", "key": "..."}, or the
// array form ["by_index"], ["by_key", "..."]. The error is the argument error's detail.
support::Result<dravik::ArrayMode> decode_array_mode(const json::Value& value);

}  // namespace larkspan::commands
