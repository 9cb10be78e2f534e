// Property sheets of the headless desktop: the user's doings come from the
// answers tests queue, played through the same checks a real sheet makes
// (a disabled control takes nothing).
#include "platform/headless/headless_platform.h"

namespace plumet::platform {

bool HeadlessPlatform::showPropertySheet(WindowHandle, PropertySheet& sheet) {
  RecordedSheet& record = propertySheets_.emplace_back();
  record.title = sheet.title;
  record.shown = sheet.pages;
  if (!sheetAnswers_.empty()) {
    const SheetAnswer answer = std::move(sheetAnswers_.front());
    sheetAnswers_.pop_front();
    for (const SheetAction& action : answer.actions) {
      std::visit([&](const auto& input) { sheet.userSets(action.id, input); }, action.input);
    }
    record.confirmed = answer.confirm;
  }
  record.closed = sheet.pages;
  return record.confirmed;
}

void HeadlessPlatform::answerPropertySheets(std::vector<SheetAnswer> answers) {
  for (SheetAnswer& answer : answers) sheetAnswers_.push_back(std::move(answer));
}

}  // namespace plumet::platform
