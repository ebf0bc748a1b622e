#pragma once
// The state of the NVAPI model: the saved profiles, the faults tests set, the calls made.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vx::os::linux_backend::nvapi {

struct Model {
    std::mutex lock;
    std::vector<std::u16string> saved;
    std::map<std::string, std::int32_t> faults;
    std::vector<std::string> calls;
    static Model& instance();
};

} // namespace vx::os::linux_backend::nvapi
