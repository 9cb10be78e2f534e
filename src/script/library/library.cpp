/*
 * Builds an engine by handing createEngineWith the callback that registers the built-in library.
 */
#include "script/library/library.h"

#include "script/library/script_runner.h"

namespace plumet::script {
namespace {

// Registration order decides atom numbers and global order, which walks show.
void registerLibrary(Engine& engine) {
  registerGlobalFunctions(engine);
  registerDateClass(engine);
  registerMathClass(engine);
  registerArrayClass(engine);
  registerBooleanClass(engine);
  registerFunctionClass(engine);
  registerNumberClass(engine);
  registerStringClass(engine);
  registerRegExpClass(engine);
  registerObjectClass(engine);
  // Host objects come after every built-in class but before eval, and only when the options supply
  // them.
  if (engine.engineOptions().registerHostObjects) engine.engineOptions().registerHostObjects(engine);
  registerEvalFunctions(engine);
}

}  // namespace

std::unique_ptr<Engine> createEngine(const EngineOptions& options) {
  return createEngineWith(options, registerLibrary);
}

}  // namespace plumet::script
