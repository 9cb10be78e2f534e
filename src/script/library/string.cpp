// The String class.
#include "script/library/library.h"
#include "script/runtime/engine.h"

namespace plumet::script {

void registerStringClass(Engine&) {}

}  // namespace plumet::script
