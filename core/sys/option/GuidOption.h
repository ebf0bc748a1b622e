#pragma once
// An identifier option. A new option holds its default with origin Program, so that a newly
// made identifier is written by the first save unless a stored one was loaded.

#include "core/sys/object/Uuid.h"
#include "core/sys/option/Option.h"

namespace vx::sys::option {

class GuidOption : public SingleOption {
public:
    GuidOption(std::string name, const Uuid& defaultValue, std::string help, std::string argText);

    std::unique_ptr<Option> clone() const override { return std::make_unique<GuidOption>(*this); }
    // A text that is no identifier leaves the value as it was (the origin changes all the same).
    void parseArgs(std::int32_t& count, const char* const* args) override;
    std::string valueText() const override { return value_.toString(); }
    void loadFrom(DataStore& store, const std::string& name) override;
    void saveTo(DataStore& store, const std::string& name) const override;

    const Uuid& get() const { return value_; }
    void set(const Uuid& value);

private:
    Uuid value_;
};

} // namespace vx::sys::option
