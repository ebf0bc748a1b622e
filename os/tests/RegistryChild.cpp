// The other process of the two-process registry tests:
//   RegistryChild <system root> write <key below HKCU> <name> <text>
//   RegistryChild <system root> expect <key below HKCU> <name> <text>   (exit code 0 when equal)
// An empty system root ("-") leaves the backend's own choice.

#include "os/Registry.h"
#include "os/Testing.h"

#include <string>

int main(int argc, char** argv) {
    using namespace vx::os::registry;
    if (argc != 6)
        return 2;
    const std::string root = argv[1];
    const std::string command = argv[2];
    if (root != "-")
        vx::os::testing::setSystemRoot(root);
    Key key = nullptr;
    if (command == "write") {
        if (createKey(hiveKey(Hive::CurrentUser), argv[3], KeyAllAccess, false, key) != 0)
            return 3;
        const std::string text = argv[5];
        const auto result = setValue(key, argv[4], RegSz, text.c_str(),
                                     static_cast<std::uint32_t>(text.size() + 1));
        closeKey(key);
        return result == 0 ? 0 : 4;
    }
    if (command == "expect") {
        if (openKey(hiveKey(Hive::CurrentUser), argv[3], KeyRead, key) != 0)
            return 3;
        char data[512] = {};
        std::uint32_t size = sizeof data - 1;
        const auto result = queryValue(key, argv[4], nullptr, data, &size);
        closeKey(key);
        return result == 0 && std::string(data) == argv[5] ? 0 : 1;
    }
    return 2;
}
