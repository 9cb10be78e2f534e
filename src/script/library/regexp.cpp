// The RegExp class.
#include "script/library/library.h"
#include "script/runtime/engine.h"

namespace plumet::script {

void registerRegExpClass(Engine&) {}

}  // namespace plumet::script
