#pragma once
// The value kinds Bool, Int, String and the value-less switch Flag.

#include "core/sys/option/Option.h"

#include <cstdint>
#include <string>

namespace vx::sys::option {

class Bool : public SingleOption {
public:
    Bool(std::string name, bool defaultValue, std::string help);

    std::unique_ptr<Option> clone() const override { return std::make_unique<Bool>(*this); }
    // True for a first character T, t, Y or y, else for a leading decimal number other than 0.
    void parseArgs(std::int32_t& count, const char* const* args) override;
    std::string valueText() const override { return value_ ? "true" : "false"; }
    void loadFrom(DataStore& store, const std::string& name) override;
    // Stored as "yes" or "no".
    void saveTo(DataStore& store, const std::string& name) const override;

    bool get() const { return value_; }
    void set(bool value);

private:
    bool value_;
};

class Int : public SingleOption {
public:
    Int(std::string name, std::int32_t defaultValue, std::string help, std::string argText);

    std::unique_ptr<Option> clone() const override { return std::make_unique<Int>(*this); }
    // A C integer literal: "0x" hexadecimal, leading "0" octal, else decimal.
    void parseArgs(std::int32_t& count, const char* const* args) override;
    std::string valueText() const override;
    // The leading number of the stored text: decimal, or hexadecimal after "0x" ("0x10" is 16,
    // "010" is 10); 0 when the text starts with no number.
    void loadFrom(DataStore& store, const std::string& name) override;
    void saveTo(DataStore& store, const std::string& name) const override;

    std::int32_t get() const { return value_; }
    void set(std::int32_t value);

protected:
    std::int32_t value_;
};

class String : public SingleOption {
public:
    String(std::string name, std::string defaultValue, std::string help, std::string argText);

    std::unique_ptr<Option> clone() const override { return std::make_unique<String>(*this); }
    // Joins a value that the shell split at blanks: from a first token that opens a double
    // quote up to the token that closes it; one enclosing pair of quotes is removed.
    void parseArgs(std::int32_t& count, const char* const* args) override;
    // Enclosed in double quotes when it contains a blank.
    std::string valueText() const override;
    void loadFrom(DataStore& store, const std::string& name) override;
    void saveTo(DataStore& store, const std::string& name) const override;

    const std::string& get() const { return value_; }
    void set(const std::string& value);
    void set(const char* value) { set(std::string(value)); }

private:
    std::string value_;
};

// A boolean switch set by its mere presence on a command line.
class Flag : public SingleOption {
public:
    Flag(std::string name, std::string help);

    std::unique_ptr<Option> clone() const override { return std::make_unique<Flag>(*this); }
    // Sets the value, consumes the switch alone.
    void parseArgs(std::int32_t& count, const char* const* args) override;
    // "flag" when set, else the empty text.
    std::string valueText() const override { return value_ ? "flag" : ""; }
    // "-" + name when set, else the empty text.
    std::string commandLineText() const override { return value_ ? "-" + name_ : ""; }
    void loadFrom(DataStore& store, const std::string& name) override;
    void saveTo(DataStore& store, const std::string& name) const override;

    bool get() const { return value_; }
    void set(bool value);

private:
    bool value_ = false;
};

} // namespace vx::sys::option
