/*
 * Builds printable object names from a name and a context. The context is settled as text at
 * construction, so a later setContext on a parent does not reach its children.
 */
#include "core/sys/object/Identity.h"

#include "core/sys/text/HexText.h"

#include <cstdint>
#include <utility>

namespace vx::sys {

namespace {
// The ranges are spelled out so that no locale plays a part; a letter that takes two bytes in
// UTF-8 becomes two underscores.
bool inIdentityAlphabet(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
} // namespace

Identity::Identity(std::string name, std::string context, const Identity* parent)
    : name_(sanitise(std::move(name))), parent_(parent) {
    // Emptiness alone selects the fallback, which is how the constructor without a context asks
    // for it.
    if (!context.empty())
        context_ = sanitise(std::move(context));
    else if (parent != nullptr)
        context_ = parent->context_;
    else
        context_ = ownAddressText();
}

Identity::Identity(std::string name, const Identity* parent)
    : Identity(std::move(name), std::string(), parent) {}

Identity::Identity() : context_(ownAddressText()) {}

Identity::~Identity() = default;

void Identity::setName(const std::string& name) {
    name_ = sanitise(name);
}

void Identity::setContext(const std::string& context) {
    context_ = sanitise(context);
}

std::string Identity::getFullName() const {
    return name_ + "_" + context_;
}

std::string Identity::fullNameOf(const Identity* identity) {
    return identity == nullptr ? std::string("(NULL)") : identity->getFullName();
}

std::string Identity::contextOf(const Identity* identity) {
    return identity == nullptr ? std::string() : identity->getContext();
}

// Works on its own copy: "Painter #1" comes back as "Painter__1".
std::string Identity::sanitise(std::string text) {
    for (char& c : text) {
        if (!inIdentityAlphabet(c))
            c = '_';
    }
    return text;
}

std::string Identity::ownAddressText() const {
    return U64ToHexString(static_cast<const void*>(this));
}

} // namespace vx::sys
