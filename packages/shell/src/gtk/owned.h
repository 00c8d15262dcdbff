// Owning handles for GLib's reference-counted and freed objects (GObject, GError, GVariant,
// GBytes, strings and WebKit's boxed types): adopt on construction, release on destruction,
// move-only, so that no path through the GTK layer frees or unrefs by hand.
#pragma once

#include <glib-object.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace shell {

// Holds one reference to (or the ownership of) a `T`, given back with `Release` at the end.
// Adopting takes over a reference the caller already has: the result of a *_new, *_ref or
// *_dup call, or an out-parameter filled through out().
template <typename T, void (*Release)(T*)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* adopted) noexcept : p_(adopted) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Gives the reference away (to a call that takes ownership).
  [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
  void reset(T* adopted = nullptr) noexcept {
    if (T* old = std::exchange(p_, adopted)) Release(old);
  }
  // For out-parameters (GError**, ...): drops what is held and lets the call fill it.
  T** out() noexcept {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

namespace detail {
template <typename T>
void unref_object(T* p) {
  g_object_unref(p);
}
inline void free_chars(char* p) {
  g_free(p);
}
}  // namespace detail

// Any GObject type (widgets that a container or the application owns are not held this way).
template <typename T>
using GObjectPtr = Owned<T, detail::unref_object<T>>;
using GErrorPtr = Owned<GError, g_error_free>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GCharsPtr = Owned<char, detail::free_chars>;
using SoupHeadersPtr = Owned<SoupMessageHeaders, soup_message_headers_unref>;
using ScriptReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using ScriptDialogPtr = Owned<WebKitScriptDialog, webkit_script_dialog_unref>;
using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;
using AppInfoPtr = Owned<WebKitApplicationInfo, webkit_application_info_unref>;

// A GObject reference of its own to `p` (which the caller keeps too).
template <typename T>
GObjectPtr<T> ref_object(T* p) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(p)));
}

// A GVariant the handle owns: a floating one (from g_variant_new_* or a builder) is sunk.
inline GVariantPtr adopt_variant(GVariant* v) {
  return GVariantPtr(g_variant_ref_sink(v));
}

}  // namespace shell
