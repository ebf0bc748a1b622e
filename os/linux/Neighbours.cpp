/*
 * Keeps a list of the static IPv4 neighbour entries the program asks for and, when the registry
 * allows it, also writes each one into the kernel's neighbour table through a netlink socket.
 * createStaticNeighbour appends to the process-wide list first and reads the registry afresh on
 * every call, so an entry is listed even when the kernel refuses it. The functions that copy and
 * empty the list take the same mutex.
 */
#include "os/Neighbours.h"

#include "os/Error.h"
#include "os/Registry.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/NeighbourRecord.h"

#include <cerrno>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vx::os {

namespace {

struct NeighbourRecord {
    std::mutex lock;
    std::vector<net::NeighbourEntry> requests;

    static NeighbourRecord& instance() {
        static NeighbourRecord record;
        return record;
    }
};

// The machine value "ApplyToHost" of Software\Vextrel\Nazolib\Network, as a number or a text.
bool hostChangesAllowed() {
    registry::Key key = nullptr;
    // A missing key or value means no, so the host's table is left alone unless someone opts in.
    if (registry::openKey(registry::hiveKey(registry::Hive::LocalMachine),
                          "Software\\Vextrel\\Nazolib\\Network", registry::KeyQueryValue, key) != 0)
        return false;
    char data[16] = {};
    // One byte is held back: a text that fills the other 15 still ends in the zero the buffer
    // started with.
    std::uint32_t size = sizeof data - 1;
    std::uint32_t type = 0;
    const std::uint32_t result = registry::queryValue(key, "ApplyToHost", &type, data, &size);
    registry::closeKey(key);
    if (result != 0)
        return false;
    if (type == 4 && size >= 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        return value == 1;
    }
    // The text must be exactly "1"; "10" fails on its second character.
    return data[0] == '1' && (data[1] == '\0');
}

// RTM_NEWNEIGH with NUD_PERMANENT on the interface: 0 or the Win32 error.
std::uint32_t addToHostTable(const net::NeighbourEntry& entry) {
    const int route = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (route < 0)
        return linux_backend::win32ErrorOf(errno);
    struct {
        nlmsghdr header;
        ndmsg neighbour;
        char attributes[64];
    } request{};
    request.header.nlmsg_type = RTM_NEWNEIGH;
    // CREATE with REPLACE lets a repeated request overwrite the entry instead of failing, and ACK
    // makes the kernel answer on success too, without which the recv below would wait for nothing.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_REPLACE | NLM_F_ACK;
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.neighbour.ndm_family = AF_INET;
    request.neighbour.ndm_ifindex = static_cast<int>(entry.interfaceIndex);
    request.neighbour.ndm_state = NUD_PERMANENT;
    // Appends one attribute at the aligned end of the message and grows nlmsg_len, which starts at
    // 16 + 12 = 28. A 4-byte value takes 4 + 4 = 8 bytes and moves it to 36; a 6-byte value has
    // rta_len 10, is padded to 12 and moves it to 48.
    const auto addAttribute = [&](unsigned short type, const void* data, std::size_t length) {
        auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                                    NLMSG_ALIGN(request.header.nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
        std::memcpy(RTA_DATA(attribute), data, length);
        request.header.nlmsg_len =
            NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
    };
    addAttribute(NDA_DST, &entry.address, sizeof entry.address);
    addAttribute(NDA_LLADDR, entry.physicalAddress, sizeof entry.physicalAddress);

    std::uint32_t result = 0;
    if (::send(route, &request, request.header.nlmsg_len, 0) < 0) {
        result = linux_backend::win32ErrorOf(errno);
    } else {
        char answer[256];
        const ssize_t length = ::recv(route, answer, sizeof answer, 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
        if (length < 0) {
            result = linux_backend::win32ErrorOf(errno);
        } else if (static_cast<std::size_t>(length) >= NLMSG_LENGTH(sizeof(nlmsgerr)) &&
                   header->nlmsg_type == NLMSG_ERROR) {
            nlmsgerr failure{};
            std::memcpy(&failure, answer + NLMSG_HDRLEN, sizeof failure);
            // The kernel sends errno negated, so -1 becomes 1 (EPERM); 0 is the acknowledgement of
            // success.
            const int error = -failure.error;
            result = error == 0 ? 0 : linux_backend::win32ErrorOf(error);
        }
    }
    ::close(route);
    return result;
}

} // namespace

namespace net {

std::uint32_t createStaticNeighbour(const NeighbourEntry& entry) {
    {
        NeighbourRecord& record = NeighbourRecord::instance();
        // The inner scope releases the lock before the registry and socket calls, so they do not
        // hold up readers of the list.
        std::lock_guard guard(record.lock);
        record.requests.push_back(entry);
    }
    return hostChangesAllowed() ? addToHostTable(entry) : 0;
}

} // namespace net

namespace linux_backend {

std::vector<net::NeighbourEntry> neighbourRequests() {
    NeighbourRecord& record = NeighbourRecord::instance();
    std::lock_guard guard(record.lock);
    // The copy is made while the guard is still held, so later requests do not change the caller's
    // list.
    return record.requests;
}

void clearNeighbourRequests() {
    NeighbourRecord& record = NeighbourRecord::instance();
    std::lock_guard guard(record.lock);
    record.requests.clear();
}

} // namespace linux_backend
} // namespace vx::os
