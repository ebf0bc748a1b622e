/*
 * Measures the process's processor share as kernel plus user time spent since initialise, set
 * against elapsed wall time and the processor count, and its memory as the current working set.
 */
#include "core/encoder/stats/ProcessUsageProbes.h"

#include "os/ProcessUsage.h"

#include <stdexcept>

namespace vx::sys {

void EncoderTestCpuUsage::initialise() {
    processors_ = os::processorCount();
    startWall_ = os::systemTimeAsFileTime();
    const os::ProcessTimes times = os::currentProcessTimes();
    startKernel_ = times.kernel;
    startUser_ = times.user;
}

double EncoderTestCpuUsage::usage() {
    if (processors_ == 0)
        throw std::runtime_error("Number of processors is zero, Initialise CPU");
    const os::ProcessTimes times = os::currentProcessTimes();
    const unsigned long long now = os::systemTimeAsFileTime();
    if (startWall_ >= now)
        return -100;
    const double busy = static_cast<double>(times.kernel + times.user - startKernel_ - startUser_);
    // With 4 processors, 200 busy units over 100 units of wall time give 200 / 100 / 4 * 100 = 50.
    return busy / static_cast<double>(now - startWall_) / processors_ * 100;
}

double EncoderTestMemoryUsage::usage() {
    return static_cast<double>(os::currentWorkingSetBytes() >> 20);
}

} // namespace vx::sys
