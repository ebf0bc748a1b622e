#pragma once
// A machine setting of the network group ("Nazolib\Network") set for one test and switched off
// again afterwards.

#include <string>

namespace vx::nazo::test {

class NetworkSwitch {
public:
    explicit NetworkSwitch(const std::string& name, bool machine = true);
    ~NetworkSwitch();
    NetworkSwitch(const NetworkSwitch&) = delete;
    NetworkSwitch& operator=(const NetworkSwitch&) = delete;

    static void write(const std::string& name, const std::string& text, bool machine = true);

private:
    std::string name_;
    bool machine_;
};

} // namespace vx::nazo::test
