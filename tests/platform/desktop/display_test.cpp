/*
 * Checks that the default GDK display the tests run on is an X11 one.
 */
#include "support/display.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace plumet::platform::desktop {
namespace {

TEST(Display, OpensTheX11Display) {
  PLUMET_REQUIRE_DISPLAY();
  EXPECT_TRUE(GDK_IS_X11_DISPLAY(gdk_display_get_default()));
}

}  // namespace
}  // namespace plumet::platform::desktop
