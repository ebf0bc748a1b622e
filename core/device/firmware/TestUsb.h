#pragma once
// The observer of a download's numbered steps (see DfuInterface::download), for those who need
// to see how far a download came; the download of the system passes one that does nothing.

namespace vx::nazo::vx3::libfirmwareupdater {

class ITestUsb {
public:
    virtual ~ITestUsb() = default;
    virtual void step(int phase) = 0;
};

class DoNothingTestUsb : public ITestUsb {
public:
    void step(int) override {}
};

} // namespace vx::nazo::vx3::libfirmwareupdater
