// The build-time configuration of the application: identity, the window `main`, its
// content-security policy, what the page may call of the shell, the icon and the embedded files.
#pragma once

#include <string>

#include "shell/app.h"
#include "support/result.h"

namespace larkspan::lib {

// The policy of the page, nine directives; the shell adds the build's script hashes to
// script-src when it serves a page.
extern const char* const kContentSecurityPolicy;

// Builds the whole context; fails when the embedded files hold no page or the icon is missing.
support::Result<shell::Context> build_context();

}  // namespace larkspan::lib
