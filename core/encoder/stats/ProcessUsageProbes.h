#pragma once
// The process's processor and memory use, as the encoder's statistics path may sample them.

namespace vx::sys {

class ProcessCpuUsage {
public:
    virtual ~ProcessCpuUsage() = default;
    virtual void initialise() = 0;
    // Percent of all processors, averaged since initialise.
    virtual double usage() = 0;
};

class NullProcessCpuUsage final : public ProcessCpuUsage {
public:
    void initialise() override {}
    double usage() override { return 0; }
};

class EncoderTestCpuUsage final : public ProcessCpuUsage {
public:
    void initialise() override;
    // std::runtime_error "Number of processors is zero, Initialise CPU" before initialise; -100
    // while the wall clock has not moved on since then.
    double usage() override;

private:
    unsigned long long startWall_ = 0;
    unsigned long long startKernel_ = 0;
    unsigned long long startUser_ = 0;
    unsigned processors_ = 0;
};

class ProcessMemoryUsage {
public:
    virtual ~ProcessMemoryUsage() = default;
    // Mebibytes.
    virtual double usage() = 0;
};

class NullProcessMemoryUsage final : public ProcessMemoryUsage {
public:
    double usage() override { return 0; }
};

class EncoderTestMemoryUsage final : public ProcessMemoryUsage {
public:
    // The working set in whole mebibytes.
    double usage() override;
};

} // namespace vx::sys
