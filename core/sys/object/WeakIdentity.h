#pragma once
// The identity of an object that its holder must not keep alive: it tells whether an object is
// the one it was taken from, also after that one has gone and another took its address, and
// gives no access to the object. Layers that only carry it along need not know the object's
// type. Like std::weak_ptr, one instance may be read from several threads at once but not read
// while it is assigned.

#include <memory>

namespace vx::sys {

class WeakIdentity {
public:
    // Of no object.
    WeakIdentity() = default;
    // Of the object the pointer owns; of no object when the pointer is empty.
    template <typename T>
    explicit WeakIdentity(const std::shared_ptr<T>& object) : object_(object) {}

    // True when taken from no object; an identity whose object has gone since is not empty.
    bool empty() const {
        const std::weak_ptr<const void> none;
        return !object_.owner_before(none) && !none.owner_before(object_);
    }
    // True when the pointer owns the object this identity was taken from.
    template <typename T> bool isOf(const std::shared_ptr<T>& object) const {
        return object != nullptr && !object_.owner_before(object) && !object.owner_before(object_);
    }

private:
    std::weak_ptr<const void> object_;
};

} // namespace vx::sys
