// The desktop module's shared object, built into the runtime so that a
// projector stays one file.
#include "plumet/desktop_module.h"

asm(R"(
  .section .rodata.plumet_desktop_module, "a"
  .balign 16
  .globl plumet_desktop_module_image
  .hidden plumet_desktop_module_image
plumet_desktop_module_image:
  .incbin ")" PLUMET_DESKTOP_MODULE_IMAGE R"("
  .globl plumet_desktop_module_image_end
  .hidden plumet_desktop_module_image_end
plumet_desktop_module_image_end:
  .previous
)");

extern "C" const unsigned char plumet_desktop_module_image[];
extern "C" const unsigned char plumet_desktop_module_image_end[];

namespace plumet {

const std::variant<DesktopModule, std::string>& carriedDesktopModule() {
  static const auto module = loadDesktopModule(std::span(plumet_desktop_module_image, plumet_desktop_module_image_end));
  return module;
}

}  // namespace plumet
