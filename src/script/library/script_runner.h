// Running scripts: source text, source files, compiled files and compiled
// images, with the compile diagnostics delivered through the message buffer.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace plumet::script {

class Engine;

// Each answers true when the script ran to its end; the run's value is in
// engineResult, and compile diagnostics or the failure in engineMessage.
bool runSourceText(Engine& engine, std::string_view text);
bool runSourceFile(Engine& engine, const std::filesystem::path& path);
bool runCompiledFile(Engine& engine, const std::filesystem::path& path);
bool runCompiledImage(Engine& engine, std::span<const uint8_t> image);
// By extension (".emc", ".ems") or, for any other name, by the magic.
bool runScriptFile(Engine& engine, const std::filesystem::path& path);

// The global functions "eval" and "evals".
void registerEvalFunctions(Engine& engine);

}  // namespace plumet::script
