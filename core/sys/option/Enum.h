#pragma once
// An enumeration option, read and written by the names of its enumerators. Each enumeration
// brings its texts by specialising EnumTexts with a reader (one word, compared exactly; a
// mismatch sets the stream's failure state and leaves the value) and a writer.

#include "core/sys/option/Option.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>

namespace vx::sys::option {

template <class E> struct EnumTexts;

template <class E, int Parameter = 0> class Enum : public SingleOption {
public:
    Enum(std::string name, E defaultValue, std::string help, std::string argText)
        : SingleOption(std::move(name), std::move(help), std::move(argText)), value_(defaultValue) {
    }

    std::unique_ptr<Option> clone() const override { return std::make_unique<Enum>(*this); }

    // A known first word sets the value; the origin changes only when the text was that one
    // word. A rejected text is consumed all the same.
    void parseArgs(std::int32_t& count, const char* const* args) override {
        if (count <= 1) {
            count = 0;
            return;
        }
        if (readText(args[1]))
            origin_ = CommandLine;
        count = 2;
    }
    std::string valueText() const override {
        std::ostringstream text;
        EnumTexts<E>::write(text, value_);
        return text.str();
    }
    void loadFrom(DataStore& store, const std::string& name) override {
        const DataStore::Value value = store.get(name, scope());
        if (value.origin != None && readText(value.text))
            origin_ = value.origin;
    }
    void saveTo(DataStore& store, const std::string& name) const override {
        store.set(name, valueText(), origin_, scope());
    }

    E get() const { return value_; }
    void set(E value) {
        value_ = value;
        origin_ = Program;
    }

private:
    // True when the text was exactly one known word.
    bool readText(const std::string& text) {
        std::istringstream stream(text);
        E read = value_;
        EnumTexts<E>::read(stream, read);
        if (stream.fail())
            return false;
        value_ = read;
        return stream.eof();
    }

    E value_;
};

} // namespace vx::sys::option
