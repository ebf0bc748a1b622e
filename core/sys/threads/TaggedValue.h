#pragma once
// A value whose kind is told by a number, so that values of several kinds can travel through one
// queue to one reader.

#include <cstdint>
#include <utility>

namespace vx::sys {

class ITaggedValue {
public:
    ITaggedValue() = default;
    ITaggedValue(const ITaggedValue&) = delete;
    ITaggedValue& operator=(const ITaggedValue&) = delete;
    virtual ~ITaggedValue() = default;
    virtual std::int32_t getTag() const = 0;
};

template <class V, std::int32_t Tag> class TaggedValue : public ITaggedValue {
public:
    using ValueType = V;
    static constexpr std::int32_t tag = Tag;

    explicit TaggedValue(V value) : value_(std::move(value)) {}

    std::int32_t getTag() const override { return Tag; }
    V& getValue() { return value_; }
    const V& getValue() const { return value_; }

private:
    V value_;
};

} // namespace vx::sys
