#pragma once
// A command line declared as one option group: members register themselves when they are built,
// and the group matches every "-name" of a command line against them. The members belong to
// whoever built them and must outlive the group's use; the group never touches them while it is
// destroyed.

#include "core/sys/option/MultiOption.h"
#include "core/sys/option/ValueOptions.h"

#include <string>
#include <vector>

namespace vx::sys {

// The tokens of a text split at any of the delimiters: runs, leading and trailing delimiters
// give no empty tokens, and there is no quoting.
std::vector<std::string> splitToList(const std::string& text, const std::string& delimiters);

class GroupOption : public option::MultiOption {
public:
    GroupOption(std::string name, std::string help, std::string detail);

    // Called by the member constructors. Names are unique in a group: a second member of a
    // name is reported as an assertion failure, still appended, and the first one takes its
    // switch.
    void add(option::Option* member);

    // The text after the program name. Unknown switches, and string switches without a value,
    // print "Unknown argument: -<name>" to standard output; after the whole scan they raise
    // MessageException 12. Members set before and after them keep their values.
    void parseCommandLine(const std::string& text);
    // entries[0] is the program name. Consumed entries leave the array and count falls.
    void parseArguments(std::int32_t& count, const char** entries);

    // Throws InternalError: a group is never cloned.
    std::unique_ptr<option::Option> clone() const override;
    // A group is parsed only through parseCommandLine and parseArguments.
    void parseArgs(std::int32_t&, const char* const*) override {}
    std::string valueText() const override { return commandLineText(); }
    std::string commandLineText() const override;
    // Members are read from and written to the given store itself, not a child named after the
    // group.
    void loadFrom(option::DataStore& store, const std::string& name) override;
    void saveTo(option::DataStore& store, const std::string& name) const override;
    void remove(option::DataStore& store) const override;
    void printUsage(std::ostream& out, std::uint32_t indent, std::uint32_t width) const override;
    std::int32_t usageWidth() const override;

    const std::string& getDetail() const { return detail_; }
    const std::vector<option::Option*>& members() const { return members_; }

private:
    std::string detail_;
    std::vector<option::Option*> members_;
};

template <class Kind> class OptionInGroup;

template <> class OptionInGroup<option::Flag> : public option::Flag {
public:
    OptionInGroup(GroupOption& group, std::string name, std::string help)
        : option::Flag(std::move(name), std::move(help)) {
        group.add(this);
    }
};

template <> class OptionInGroup<option::String> : public option::String {
public:
    OptionInGroup(GroupOption& group, std::string name, std::string defaultValue)
        : option::String(std::move(name), std::move(defaultValue), "", "") {
        group.add(this);
    }
};

} // namespace vx::sys
