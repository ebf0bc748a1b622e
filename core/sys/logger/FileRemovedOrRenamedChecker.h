#pragma once
// Tells a file output whether its file was taken away under it, so that it opens it again.

namespace vx::sys {

class FileRemovedOrRenamedChecker {
public:
    virtual ~FileRemovedOrRenamedChecker() = default;
    virtual bool wasRemovedOrRenamed() = 0;
};

// The checker every opening creates: the file is kept open and written where it is, so it is
// never reported gone.
class NullFileRemovedOrRenamedChecker : public FileRemovedOrRenamedChecker {
public:
    bool wasRemovedOrRenamed() override { return false; }
};

} // namespace vx::sys
