// The Date class.
#include "script/library/library.h"
#include "script/runtime/engine.h"

namespace plumet::script {

void registerDateClass(Engine&) {}

}  // namespace plumet::script
