// Programs, shell verbs and common dialogs of the headless desktop: programs
// run for real, verbs are recorded, and dialogs answer from a queue.
#include "platform/headless/headless_platform.h"
#include "platform/process.h"

namespace plumet::platform {

// Fails with nullopt and records nothing if the command line cannot be started; otherwise the
// launch is recorded and handle 0 is returned, not a created window.
std::optional<WindowHandle> HeadlessPlatform::runProgram(const ProgramLaunch& launch) {
  if (!startCommandLine(launch.commandLine)) return std::nullopt;
  programsRun_.push_back(launch);
  return WindowHandle{0};
}

// Shell verbs are only recorded and always report success.
bool HeadlessPlatform::shellExecute(const ShellRequest& request) {
  shellRequests_.push_back(request);
  return true;
}

// Answers are added at the back of one shared queue, so later file and folder dialogs take them in
// order, whichever kind asks.
void HeadlessPlatform::answerDialogs(std::vector<DialogAnswer> answers) {
  dialogAnswers_.insert(dialogAnswers_.end(), std::make_move_iterator(answers.begin()),
                        std::make_move_iterator(answers.end()));
}

std::optional<std::vector<std::string>> HeadlessPlatform::chooseFiles(const FileDialog& dialog) {
  // Every dialog is recorded, even one that finds no queued answer and so reads as cancelled.
  dialogs_.emplace_back(dialog);
  if (dialogAnswers_.empty()) return std::nullopt;
  DialogAnswer answer = std::move(dialogAnswers_.front());
  dialogAnswers_.pop_front();
  // A queued answer holding an empty list also counts as a cancel, the same as a queued nullopt.
  if (answer && answer->empty()) return std::nullopt;
  return answer;
}

std::optional<std::string> HeadlessPlatform::chooseFolder(const FolderDialog& dialog) {
  dialogs_.emplace_back(dialog);
  if (dialogAnswers_.empty()) return std::nullopt;
  const DialogAnswer answer = std::move(dialogAnswers_.front());
  dialogAnswers_.pop_front();
  // A folder dialog takes only the first path of its answer.
  if (!answer || answer->empty()) return std::nullopt;
  return answer->front();
}

}  // namespace plumet::platform
