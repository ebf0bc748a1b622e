#pragma once
// A group whose children are made from whatever value names its data-store group holds. Saving
// rewrites the writing side of the group with exactly the entries the program set.

#include "core/sys/assert/Assert.h"
#include "core/sys/option/MultiOption.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys::option {

class MapImpl : public MultiOption {
public:
    MapImpl(std::string name, std::string help) : MultiOption(std::move(name), std::move(help)) {}
    MapImpl(const MapImpl& other);

    virtual void keys(DataStore& store, std::vector<std::string>& names) = 0;
    virtual std::unique_ptr<Option> makeEntry(const std::string& key) const = 0;

    // A new entry of that name; an entry of the name already indexed stays the indexed one.
    Option& addEntry(const std::string& key);

    void parseArgs(std::int32_t&, const char* const*) override {}
    std::string valueText() const override { return {}; }
    std::string commandLineText() const override { return {}; }
    // Replaces the entries by those of the store's group; without a group they stay.
    void loadFrom(DataStore& store, const std::string& name) override;
    void saveTo(DataStore& store, const std::string& name) const override;
    void remove(DataStore& store) const override { store.remove(name_); }
    void printUsage(std::ostream& out, std::uint32_t depth, std::uint32_t width) const override {
        Option::printUsage(out, depth, width);
    }
    std::int32_t usageWidth() const override { return Option::usageWidth(); }

protected:
    // The indexed entry of that name, or null.
    Option* indexed(const std::string& key) const;

private:
    std::map<std::string, Option*> index_;
};

// The empty entry of a value kind: false, 0, the empty text or an invalid mode.
template <class T> std::unique_ptr<T> makeEmptyEntry(const std::string& key);

template <class T> class Map : public MapImpl {
public:
    Map(std::string name, std::string help) : MapImpl(std::move(name), std::move(help)) {}

    std::unique_ptr<Option> clone() const override { return std::make_unique<Map>(*this); }
    void keys(DataStore& store, std::vector<std::string>& names) override {
        store.valueNames(names);
    }
    std::unique_ptr<Option> makeEntry(const std::string& key) const override {
        return makeEmptyEntry<T>(key);
    }

    // The entry of that name. Asking for an absent key breaks the caller's contract and is
    // reported; the answer is then a new empty entry of that name, so that no caller reaches a
    // missing object.
    T& at(const std::string& key) {
        if (Option* entry = indexed(key))
            return static_cast<T&>(*entry);
        VX_ASSERT_FAILED("key present in the map");
        return static_cast<T&>(addEntry(key));
    }
};

template <> std::unique_ptr<Bool> makeEmptyEntry<Bool>(const std::string& key);
template <> std::unique_ptr<Int> makeEmptyEntry<Int>(const std::string& key);
template <> std::unique_ptr<String> makeEmptyEntry<String>(const std::string& key);

} // namespace vx::sys::option
