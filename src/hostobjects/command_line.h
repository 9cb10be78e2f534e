// The application's command line as scripts see it: one text (cmdLine) and
// the items after the program path (cmdItems).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plumet::hostobjects {

// The items joined by blanks; an item that is empty or holds a blank, a tab
// or a double quote is put in double quotes (or single quotes when it holds
// a double quote), so that commandItems gives it back.
std::string commandLineText(const std::vector<std::string>& items);

// The items after the program path: separated by blanks (leading blanks and
// tabs are skipped); an item that starts with a double or a single quote runs
// to the matching quote (or the end) and loses the quotes; empty items are
// dropped.
std::vector<std::string> commandItems(std::string_view line);

}  // namespace plumet::hostobjects
