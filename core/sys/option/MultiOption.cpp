/*
 * Holds child options in order of adding and passes loading, saving, removal and usage printing on
 * to them. Loading and saving first look up the child store named after the group and hand it to
 * the children, so nested groups become nested stores.
 */
#include "core/sys/option/MultiOption.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/settings/PersistExceptions.h"

#include <algorithm>

namespace vx::sys::option {

MultiOption::MultiOption(std::string name, std::string help)
    : Option(std::move(name), std::move(help), "") {}

// Clones each child, since the children are owned through unique pointers and the copy must be
// able to change without touching the original.
MultiOption::MultiOption(const MultiOption& other) : Option(other) {
    for (const auto& child : other.children_)
        children_.push_back(child->clone());
}

Option& MultiOption::add(const Option& option) {
    // Checked before the append; afterwards the search would find the new child itself.
    if (find(option.getName()) != nullptr)
        VX_ASSERT_FAILED("no child of the same name");
    children_.push_back(option.clone());
    return *children_.back();
}

Option* MultiOption::find(const std::string& name) const {
    for (const auto& child : children_) {
        if (child->getName() == name)
            return child.get();
    }
    return nullptr;
}

// Null when the name is absent and also when its first holder is of another kind; callers must
// test the result. The other typed getters work the same way.
Bool* MultiOption::getBool(const std::string& name) const {
    return dynamic_cast<Bool*>(find(name));
}

Flag* MultiOption::getFlag(const std::string& name) const {
    return dynamic_cast<Flag*>(find(name));
}

Int* MultiOption::getInt(const std::string& name) const {
    return dynamic_cast<Int*>(find(name));
}

String* MultiOption::getString(const std::string& name) const {
    return dynamic_cast<String*>(find(name));
}

void MultiOption::loadFrom(DataStore& store, const std::string& name) {
    // Loading does not create the group; when it is absent the children keep their values and
    // origins.
    DataStore* group = store.child(name, false);
    if (group == nullptr)
        return;
    for (const auto& child : children_)
        child->load(*group);
}

void MultiOption::saveTo(DataStore& store, const std::string& name) const {
    DataStore* group = store.child(name, true);
    if (group == nullptr)
        return;
    for (const auto& child : children_)
        child->save(*group);
}

void MultiOption::printUsage(std::ostream& out, std::uint32_t depth, std::uint32_t width) const {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out << "\n" << indent << name_ << "\n";
    for (const auto& child : children_) {
        // A plain option ignores the depth it is given, so its indentation is written here: at
        // depth 1, two blanks.
        out << indent;
        child->printUsage(out, depth + 1, width);
    }
}

std::int32_t MultiOption::usageWidth() const {
    // A group without children answers 0; a nested group answers with its own widest child.
    std::int32_t width = 0;
    for (const auto& child : children_)
        width = std::max(width, child->usageWidth());
    return width;
}

Composite& Composite::add(const Option& option) {
    MultiOption::add(option);
    return *this;
}

std::string Composite::commandLineText() const {
    std::string text;
    for (const auto& child : children_) {
        // Children "-a 1" and "-b 2" give "-a 1 -b 2 ", with the last blank kept.
        const std::string childText = child->commandLineText();
        if (!childText.empty())
            text += childText + " ";
    }
    return text;
}

void Composite::remove(DataStore& store) const {
    // The children are removed from the group's store before the group itself goes; a missing
    // group skips this step.
    if (DataStore* group = store.child(name_, false)) {
        for (const auto& child : children_)
            child->remove(*group);
    }
    // Only the group's own removal is guarded: a PersistException from it is logged and the caller
    // carries on, while one that escapes a child's removal above reaches the caller.
    try {
        store.remove(name_);
    } catch (const PersistException& failure) {
        static const Logger::Logged logger("Options");
        VX_LOG_AT(logger, Logger::Error)
            << "the option group " << name_ << " stays stored: " << failure.what();
    }
}

} // namespace vx::sys::option
