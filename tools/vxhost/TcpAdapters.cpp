/*
 * Keeps one network connection per adapter index and turns the user's address text into numbers.
 * plug() replaces whatever is held under the index, connects, and stores the adapter only if that
 * worked; unplug() destroys it. The port handed out belongs to the stored adapter and lives no
 * longer than it.
 */
#include "tools/vxhost/TcpAdapters.h"

#include <charconv>

namespace vx::host {

AdapterPort* TcpAdapters::plug(int index, std::string& error) {
    // Comes first so that the old connection is closed before a new one is opened to the same
    // simulator. The index is therefore empty after a failed plug().
    plugged_.erase(index);
    // The highest port is 50300 plus the offset, so an offset above 15235 would pass 65535 and
    // wrap.
    if (index < 0 || first_ + index > 0xFFFF - 50300) {
        error = "adapter " + std::to_string(index) + " has no simulator ports";
        return nullptr;
    }
    const auto offset = static_cast<std::uint16_t>(first_ + index);
    const std::u16string serial =
        u"NZTCP" + std::u16string(1, static_cast<char16_t>(u'0' + index % 10));
    auto adapter = std::make_unique<TcpSimulatorAdapter>(address_, offset, serial);
    if (!adapter->connected()) {
        error = adapter->failure();
        return nullptr;
    }
    // Moving the unique_ptr into the map does not move the adapter itself, so this pointer stays
    // good until the index is plugged again or unplugged.
    AdapterPort* port = &adapter->port();
    plugged_[index] = std::move(adapter);
    return port;
}

void TcpAdapters::unplug(int index) {
    plugged_.erase(index);
}

bool parseSimulatorAddress(const std::string& text, std::uint32_t& address, std::uint16_t& offset) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    std::uint32_t value = 0;
    const char* at = text.data();
    const char* end = text.data() + colon;
    for (int part = 0; part < 4; ++part) {
        unsigned byte = 0;
        const auto parsed = std::from_chars(at, end, byte);
        // from_chars takes no sign or space for an unsigned number and reports an empty part as an
        // error, so "1..2.3" fails here.
        if (parsed.ec != std::errc() || byte > 255 || parsed.ptr == at)
            return false;
        value = (value << 8) | byte;
        at = parsed.ptr;
        if (part < 3) {
            if (at == end || *at != '.')
                return false;
            ++at;
        }
    }
    // The fourth number must end exactly at the colon, which refuses a fifth part.
    if (at != end)
        return false;
    unsigned number = 0;
    const char* last = text.data() + text.size();
    const auto parsed = std::from_chars(text.data() + colon + 1, last, number, 16);
    // The three ports are 50100, 50200 and 50300 plus the offset.
    if (parsed.ec != std::errc() || parsed.ptr != last || colon + 1 == text.size() ||
        number > 0xFFFFu - 50300u)
        return false;
    address = value;
    offset = static_cast<std::uint16_t>(number);
    return true;
}

} // namespace vx::host
