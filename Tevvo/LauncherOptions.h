#pragma once

#include <string>
#include <vector>

// Command-line reading of the launcher. Option names are matched without regard to case in
// the argument list, but with case in the raw command line ("--delay", "--launch-main-setting"),
// which is how the settings program has always written them.
namespace zov::tevvo
{
// True when the argument contains the option name, letter case ignored; sets found then.
// Never clears found, so one flag can collect a whole argument list.
void matchOptionInArgs (const std::string& argument, const std::string& option, bool& found);

// True when any argument (the program path included) contains the option name, case ignored.
bool isOptionPresent (const std::vector<std::string>& args, const std::string& option);

// The value after the first "=" that follows the option name in text. A value in double quotes
// is taken without them; otherwise it ends before the separator (or at the end of the text).
// Empty when the name or the "=" is missing.
std::string getOptionValue (const std::string& text, const std::string& option, char separator);

// getOptionValue with a blank separator, read as a C integer: leading white space, an optional
// sign, the digits that follow; 0 when there are none. Clamped to the int range.
int getOptionIntValue (const std::string& text, const std::string& option);

// True when text contains the option name; letter case matters.
bool hasOptionText (const std::string& text, const std::string& option);

// The launcher's raw command line on systems that hand over an argument vector only.
std::string JoinArguments (const std::vector<std::string>& args);
} // namespace zov::tevvo
