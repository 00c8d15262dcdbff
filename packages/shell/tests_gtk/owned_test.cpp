// The owning handles of the GTK layer: one reference adopted, given back once, moved not copied.
#include "gtk/owned.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace shell {
namespace {

// A plain GObject whose finalisation the test can see.
struct Watched {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  bool finalized = false;
  Watched() {
    g_object_weak_ref(
        object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &finalized);
  }
};

TEST(OwnedTest, AdoptsOneReferenceAndGivesItBackOnce) {
  Watched w;
  {
    const GObjectPtr<GObject> held(w.object);  // adopts the creation's reference
    EXPECT_EQ(held.get(), w.object);
    EXPECT_FALSE(w.finalized);
  }
  EXPECT_TRUE(w.finalized);
}

TEST(OwnedTest, MovesCarryTheReference) {
  static_assert(!std::is_copy_constructible_v<GObjectPtr<GObject>>);
  static_assert(!std::is_copy_assignable_v<GObjectPtr<GObject>>);
  Watched w;
  GObjectPtr<GObject> first(w.object);
  GObjectPtr<GObject> second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), w.object);
  GObjectPtr<GObject> third;
  third = std::move(second);
  EXPECT_FALSE(w.finalized);
  third = GObjectPtr<GObject>();  // assigning over a held one releases it
  EXPECT_TRUE(w.finalized);
}

TEST(OwnedTest, RefTakesAReferenceOfItsOwnAndReleaseGivesItAway) {
  Watched w;
  {
    const GObjectPtr<GObject> extra = ref_object(w.object);
    EXPECT_EQ(extra.get(), w.object);
  }
  EXPECT_FALSE(w.finalized);  // the creation's reference is still out
  GObjectPtr<GObject> held(w.object);
  GObject* taken = held.release();
  EXPECT_FALSE(held);
  EXPECT_FALSE(w.finalized);
  g_object_unref(taken);
  EXPECT_TRUE(w.finalized);
}

TEST(OwnedTest, OutParametersAndOtherTypes) {
  GErrorPtr error;
  g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  ASSERT_TRUE(error);
  EXPECT_STREQ(error.get()->message, "not found");
  g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "again");  // the first is freed
  EXPECT_STREQ(error.get()->message, "again");

  const GCharsPtr text(g_strdup("abc"));
  EXPECT_STREQ(text.get(), "abc");

  // A floating variant is sunk, so the handle's reference is the only one.
  const GVariantPtr variant = adopt_variant(g_variant_new_string("x"));
  EXPECT_FALSE(g_variant_is_floating(variant.get()));
  EXPECT_STREQ(g_variant_get_string(variant.get(), nullptr), "x");
}

}  // namespace
}  // namespace shell
