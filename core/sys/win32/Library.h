#pragma once
// A dynamic library loaded at run time together with one entry point that must exist, so that the
// core can call a platform function without a static import.

#include "core/sys/object/SafeBoolConvertable.h"

#include <string>

namespace vx::sys::win32 {

class ILibrary {
public:
    virtual ~ILibrary() = default;
    // The entry's address, or null when the library has no such entry.
    virtual void* getProcAddress(const std::string& entryName) const = 0;
};

class Library : public ILibrary, public SafeBoolConvertable<Library> {
public:
    // Loads the library with the platform's default search and looks the entry up at once. When
    // the entry is missing (or the library did not load) the library is released again and
    // SystemMessageException 33 with the thread's last error is thrown.
    Library(const std::string& libraryName, const std::string& entryName);
    ~Library() override;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* getProcAddress(const std::string& entryName) const override;

    // The entry named at construction.
    void* entry() const { return entry_; }
    template <class Function> Function entryAs() const {
        return reinterpret_cast<Function>(entry_);
    }
    bool isValid() const { return entry_ != nullptr; }

private:
    void* module_ = nullptr;
    void* entry_ = nullptr;
};

} // namespace vx::sys::win32
