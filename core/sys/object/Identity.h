#pragma once
// The printable name of an object: a kind ("Painter") and a context that tells instances apart.

#include <string>

namespace vx::sys {

class Identity {
public:
    // The context is the given one (sanitised) when not empty, else the parent's context, else
    // this identity's own address in 16 upper-case hexadecimal digits. The parent is not owned
    // and never followed after construction.
    Identity(std::string name, std::string context, const Identity* parent);
    Identity(std::string name, const Identity* parent);
    Identity();
    // A copy keeps the original's context text, although it lives elsewhere.
    Identity(const Identity& other) = default;
    Identity& operator=(const Identity& other) = default;
    virtual ~Identity();

    void setName(const std::string& name);
    void setContext(const std::string& context);

    const std::string& getName() const { return name_; }
    const std::string& getContext() const { return context_; }
    const Identity* getParent() const { return parent_; }

    // name + "_" + context.
    std::string getFullName() const;
    // The full name, or "(NULL)" for a null identity.
    static std::string fullNameOf(const Identity* identity);
    // The context, or "" for a null identity: what a child names as its own context to take its
    // parent's.
    static std::string contextOf(const Identity* identity);
    // Every byte outside A-Z, a-z, 0-9 and "_" becomes "_"; the length is kept.
    static std::string sanitise(std::string text);

private:
    std::string ownAddressText() const;

    std::string name_;
    std::string context_;
    const Identity* parent_ = nullptr;
};

} // namespace vx::sys
