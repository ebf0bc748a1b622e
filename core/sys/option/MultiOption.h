#pragma once
// Options made of child options: the base of groups, and the fixed group Composite, stored as a
// subkey of the data store named after it.

#include "core/sys/option/Option.h"
#include "core/sys/option/ValueOptions.h"

#include <memory>
#include <vector>

namespace vx::sys::option {

class MultiOption : public Option {
public:
    MultiOption(std::string name, std::string help);
    MultiOption(const MultiOption& other);
    MultiOption& operator=(const MultiOption&) = delete;

    // Appends a clone of the option; the caller keeps its own. Names are meant to be unique in
    // a group; a second child of a name is reported as an assertion failure and still added,
    // and find answers the first.
    Option& add(const Option& option);
    // The first child of exactly that name, or null.
    Option* find(const std::string& name) const;
    Bool* getBool(const std::string& name) const;
    Flag* getFlag(const std::string& name) const;
    Int* getInt(const std::string& name) const;
    String* getString(const std::string& name) const;

    void loadFrom(DataStore& store, const std::string& name) override;
    void saveTo(DataStore& store, const std::string& name) const override;
    void printUsage(std::ostream& out, std::uint32_t depth, std::uint32_t width) const override;
    std::int32_t usageWidth() const override;

    const std::vector<std::unique_ptr<Option>>& children() const { return children_; }

protected:
    std::vector<std::unique_ptr<Option>> children_;
};

class Composite : public MultiOption {
public:
    Composite(std::string name, std::string help) : MultiOption(std::move(name), std::move(help)) {}

    // The composite itself, so that adds can be chained.
    Composite& add(const Option& option);

    std::unique_ptr<Option> clone() const override { return std::make_unique<Composite>(*this); }
    void parseArgs(std::int32_t&, const char* const*) override {}
    std::string valueText() const override { return commandLineText(); }
    // Every child's non-empty command-line text followed by one blank.
    std::string commandLineText() const override;
    void remove(DataStore& store) const override;
};

} // namespace vx::sys::option
