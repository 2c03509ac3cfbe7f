/*
 * Reads options out of the launcher's argument list and raw command line by plain substring
 * search: a name matches anywhere inside an argument or text, and its value is whatever follows
 * the first "=" after the name. ToLower and ToInt are local helpers; matchOptionInArgs and
 * isOptionPresent serve the argument list, while getOptionValue, getOptionIntValue and
 * hasOptionText work on one text. JoinArguments builds that text where the system gives none.
 */
#include "LauncherOptions.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace zov::tevvo
{
namespace
{
std::string ToLower (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

// Parses like atoi without overflow: "  -42abc" gives -42, "abc" or "" gives 0, and "99999999999"
// stops once past INT_MAX + 1 and clamps to INT_MAX.
int ToInt (const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace (static_cast<unsigned char> (text[i])))
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    long long value = 0;
    for (; i < text.size() && std::isdigit (static_cast<unsigned char> (text[i])); ++i)
    {
        value = value * 10 + (text[i] - '0');
        // The bound is INT_MAX + 1 so that "-2147483648" still becomes INT_MIN after negation; the
        // break comes before a further digit is added, so the long long cannot overflow.
        if (value > static_cast<long long> (INT_MAX) + 1)
            break; // saturate below instead of overflowing
    }

    value = negative ? -value : value;
    return static_cast<int> (std::clamp<long long> (value, INT_MIN, INT_MAX));
}
} // namespace

void matchOptionInArgs (const std::string& argument, const std::string& option, bool& found)
{
    // A substring match, so an argument such as "--dpi=1" or "/x--DPI" also counts as "--dpi";
    // both strings are lowered on each call.
    if (ToLower (argument).find (ToLower (option)) != std::string::npos)
        found = true;
}

bool isOptionPresent (const std::vector<std::string>& args, const std::string& option)
{
    bool found = false;
    for (const auto& argument : args)
        matchOptionInArgs (argument, option, found);
    return found;
}

std::string getOptionValue (const std::string& text, const std::string& option, char separator)
{
    const auto namePos = text.find (option);
    if (namePos == std::string::npos)
        return {};

    // The "=" is searched from the name onwards, so the first "=" anywhere later in the text is
    // taken, even one past other words.
    const auto equalsPos = text.find ('=', namePos);
    if (equalsPos == std::string::npos)
        return {};

    auto start = equalsPos + 1;
    char terminator = separator;
    // Example: text "--file-path="a b.mp4" x" gives a b.mp4, quotes dropped; without the quotes
    // and with separator ' ' it would give "a".
    if (start < text.size() && text[start] == '"')
    {
        ++start;
        terminator = '"';
    }

    // With separator '\0' and no quote the find fails on an ordinary string, so the value runs to
    // the end of the text, as PlayVideo relies on.
    const auto end = text.find (terminator, start);
    return text.substr (start, end == std::string::npos ? std::string::npos : end - start);
}

int getOptionIntValue (const std::string& text, const std::string& option)
{
    return ToInt (getOptionValue (text, option, ' '));
}

bool hasOptionText (const std::string& text, const std::string& option)
{
    return text.find (option) != std::string::npos;
}

std::string JoinArguments (const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& argument : args)
    {
        if (!line.empty())
            line += ' ';
        line += argument;
    }
    return line;
}
} // namespace zov::tevvo
