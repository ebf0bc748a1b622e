/*
 * Splits a command line into words and offers each "-name" word to the registered members,
 * removing what they take so that the program name and the plain words remain. Members enter
 * through add, and parseCommandLine builds the entry array that parseArguments then shrinks in
 * place. Storing, loading, usage and text output walk the same member list in registration order,
 * which also decides which of two members with one name is tried first.
 */
#include "core/sys/settings/GroupOption.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <cstdio>

namespace vx::sys {

namespace {
constexpr std::uint32_t UnknownArgumentMessage = 12;
}

std::vector<std::string> splitToList(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : text) {
        if (delimiters.find(c) != std::string::npos) {
            // Pushing only a non-empty token is what swallows runs of delimiters: "a  b" split at
            // " " meets the second blank with token already cleared, and gives "a" and "b".
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

GroupOption::GroupOption(std::string name, std::string help, std::string detail)
    : MultiOption(std::move(name), std::move(help)), detail_(std::move(detail)) {}

void GroupOption::add(option::Option* member) {
    const std::string name = member->getName();
    // The search runs before the member is appended, so a member is not compared with itself.
    if (std::any_of(members_.begin(), members_.end(),
                    [&](const option::Option* other) { return other->getName() == name; }))
        VX_ASSERT_FAILED("no member of the same name");
    members_.push_back(member);
}

void GroupOption::parseCommandLine(const std::string& text) {
    // The made-up first word fills entries[0], which parseArguments skips. An empty text therefore
    // gives a count of 1 and returns at once.
    std::vector<std::string> tokens = splitToList("programName " + text, " ");
    std::vector<const char*> entries;
    // The pointers refer to the strings in tokens, so tokens must stay alive and unchanged until
    // parsing ends.
    for (const std::string& token : tokens)
        entries.push_back(token.c_str());
    auto count = static_cast<std::int32_t>(entries.size());
    parseArguments(count, entries.data());
}

void GroupOption::parseArguments(std::int32_t& count, const char** entries) {
    if (count <= 1)
        return;
    bool unknown = false;
    std::int32_t index = 1;
    while (index < count) {
        const char* entry = entries[index];
        if (entry[0] != '-' || entry[1] == '\0') {
            ++index;
            continue;
        }
        const std::string name = entry + 1;
        std::int32_t consumed = 0;
        for (option::Option* member : members_) {
            if (member->getName() != name)
                continue;
            // The member is offered the switch and everything after it, and leaves in remaining
            // the number of entries it took. Zero means it declined, and the next member of that
            // name is tried.
            std::int32_t remaining = count - index;
            member->parseArgs(remaining, entries + index);
            consumed = remaining;
            if (consumed > 0)
                break;
        }
        if (consumed <= 0) {
            std::printf("Unknown argument: -%s\n", name.c_str());
            consumed = 1;
            unknown = true;
        }
        // The tail moves down over the taken entries, so index stays put and already names the
        // next one. With {programName, -size, 5, file} and two entries taken, "file" moves to
        // index 1 and count falls from 4 to 2.
        std::copy(entries + index + consumed, entries + count, entries + index);
        count -= consumed;
    }
    if (unknown) {
        std::fflush(stdout);
        throw MessageException(UnknownArgumentMessage);
    }
}

std::unique_ptr<option::Option> GroupOption::clone() const {
    throw InternalError("option::GroupOption should never be cloned", 0);
}

std::string GroupOption::commandLineText() const {
    std::string text;
    for (const option::Option* member : members_) {
        const std::string memberText = member->commandLineText();
        if (!memberText.empty())
            text += memberText + " ";
    }
    return text;
}

void GroupOption::loadFrom(option::DataStore& store, const std::string&) {
    for (option::Option* member : members_)
        member->load(store);
}

void GroupOption::saveTo(option::DataStore& store, const std::string&) const {
    for (const option::Option* member : members_)
        member->save(store);
}

void GroupOption::remove(option::DataStore& store) const {
    for (const option::Option* member : members_)
        member->remove(store);
}

void GroupOption::printUsage(std::ostream& out, std::uint32_t indent, std::uint32_t width) const {
    // Two blanks per indent level: an indent of 3 gives six.
    const std::string blanks(static_cast<std::size_t>(indent) * 2, ' ');
    out << "\n" << blanks << name_ << "\n";
    for (const option::Option* member : members_) {
        out << blanks;
        member->printUsage(out, indent, width);
    }
}

std::int32_t GroupOption::usageWidth() const {
    std::int32_t width = 0;
    for (const option::Option* member : members_)
        width = std::max(width, member->usageWidth());
    return width;
}

} // namespace vx::sys
