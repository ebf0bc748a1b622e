/*
 * Converts option values between command-line words, stored texts and typed fields. parseArgs
 * receives count words with the switch itself in args[0] and leaves in count how many it used, 0
 * meaning that a needed value is missing and nothing was changed. loadFrom hands loadStored a
 * conversion, and saveTo passes origin_ along so that the store can tell where the value came
 * from. The set methods mark a value as Program, the origin RegistryDataStore accepts for writing.
 */
#include "core/sys/option/ValueOptions.h"

#include "core/sys/text/HexText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace vx::sys::option {

namespace {
// Base 0 lets the prefix choose: "0x18" gives 24 and "010" gives 8. Numbers out of range stop at
// the limits rather than wrap, so "0xFFFFFFFF" becomes 2147483647, not -1.
std::int32_t literalToInt(const char* text) {
    const long long value = std::strtoll(text, nullptr, 0);
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// This system stores decimal texts, but a value edited by hand is often a bit mask written as
// "0x18": it reads as the command line reads it instead of as 0. A leading "0" stays decimal, so
// that "010" keeps meaning ten.
std::int32_t storedTextToInt(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0)
        ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    // Blanks and one sign were skipped as strtoll does, so "-0x10" is recognised with at = 1 and
    // reads as -16. A hexadecimal digit must follow the prefix: "0x" alone is too short and goes
    // to textToInt.
    const bool hexadecimal = text.size() > at + 2 && text[at] == '0' &&
                             (text[at + 1] == 'x' || text[at + 1] == 'X') &&
                             hexDigitValue(text[at + 2]) >= 0;
    return hexadecimal ? literalToInt(text.c_str()) : textToInt(text);
}
} // namespace

Bool::Bool(std::string name, bool defaultValue, std::string help)
    : SingleOption(std::move(name), std::move(help), ""), value_(defaultValue) {}

void Bool::parseArgs(std::int32_t& count, const char* const* args) {
    if (count <= 1) {
        count = 0;
        return;
    }
    value_ = textToBool(args[1]);
    origin_ = CommandLine;
    count = 2;
}

void Bool::loadFrom(DataStore& store, const std::string& name) {
    loadStored(store, name, [this](const std::string& text) { value_ = textToBool(text); });
}

void Bool::saveTo(DataStore& store, const std::string& name) const {
    store.set(name, boolToYesNo(value_), origin_, scope());
}

void Bool::set(bool value) {
    value_ = value;
    origin_ = Program;
}

Int::Int(std::string name, std::int32_t defaultValue, std::string help, std::string argText)
    : SingleOption(std::move(name), std::move(help), std::move(argText)), value_(defaultValue) {}

void Int::parseArgs(std::int32_t& count, const char* const* args) {
    if (count <= 1) {
        count = 0;
        return;
    }
    value_ = literalToInt(args[1]);
    origin_ = CommandLine;
    count = 2;
}

std::string Int::valueText() const {
    return intToString(value_);
}

void Int::loadFrom(DataStore& store, const std::string& name) {
    loadStored(store, name, [this](const std::string& text) { value_ = storedTextToInt(text); });
}

void Int::saveTo(DataStore& store, const std::string& name) const {
    // The text is decimal whatever form was read, so 24 loaded from "0x18" is passed on as "24".
    store.set(name, intToString(value_), origin_, scope());
}

void Int::set(std::int32_t value) {
    value_ = value;
    origin_ = Program;
}

String::String(std::string name, std::string defaultValue, std::string help, std::string argText)
    : SingleOption(std::move(name), std::move(help), std::move(argText)),
      value_(std::move(defaultValue)) {}

void String::parseArgs(std::int32_t& count, const char* const* args) {
    if (count <= 1) {
        count = 0;
        return;
    }
    std::string text = args[1];
    // A lone quote opens a quoted value; it does not also close it.
    const auto opens = [&] { return !text.empty() && text.front() == '"'; };
    const auto closes = [&] { return text.size() >= 2 && text.back() == '"'; };
    std::int32_t i = 2;
    // With count 3 and the words -x, "a and b", the text grows from "a to "a b", the quotes are
    // cut off and the value is a b; count stays 3. Without a closing quote, all remaining words
    // are joined and the opening quote stays in the value.
    while (i < count && opens() && !closes()) {
        text += " ";
        text += args[i];
        ++i;
    }
    if (opens() && closes())
        text = text.substr(1, text.size() - 2);
    value_ = text;
    origin_ = CommandLine;
    count = i;
}

std::string String::valueText() const {
    return value_.find(' ') == std::string::npos ? value_ : "\"" + value_ + "\"";
}

void String::loadFrom(DataStore& store, const std::string& name) {
    loadStored(store, name, [this](const std::string& text) { value_ = text; });
}

void String::saveTo(DataStore& store, const std::string& name) const {
    // Stored without the quotes that valueText adds, since loadFrom takes the text unchanged.
    store.set(name, value_, origin_, scope());
}

void String::set(const std::string& value) {
    value_ = value;
    origin_ = Program;
}

Flag::Flag(std::string name, std::string help)
    : SingleOption(std::move(name), std::move(help), "") {}

// No value is looked for, so in "-name no" the word no is left for the caller and the flag still
// becomes true.
void Flag::parseArgs(std::int32_t& count, const char* const*) {
    value_ = true;
    origin_ = CommandLine;
    count = 1;
}

void Flag::loadFrom(DataStore& store, const std::string& name) {
    loadStored(store, name, [this](const std::string& text) { value_ = textToBool(text); });
}

void Flag::saveTo(DataStore& store, const std::string& name) const {
    store.set(name, boolToYesNo(value_), origin_, scope());
}

void Flag::set(bool value) {
    value_ = value;
    origin_ = Program;
}

} // namespace vx::sys::option
