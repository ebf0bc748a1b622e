// Path text rules that are the same on every backend, given the backend's separator.
#include "os/Paths.h"

namespace vx::os {

namespace {
// Accepts '/' beside the backend's own separator, so both spellings split a path.
bool isSeparator(char c) {
    return c == pathSeparator() || c == '/';
}
} // namespace

std::string joinPath(const std::string& head, const std::string& tail) {
    if (head.empty())
        return tail;
    if (tail.empty())
        return head;
    const bool headEnds = isSeparator(head.back());
    const bool tailStarts = isSeparator(tail.front());
    // Drops one of the two separators: "a/" and "/b" give "a/b".
    if (headEnds && tailStarts)
        return head + tail.substr(1);
    if (headEnds || tailStarts)
        return head + tail;
    return head + pathSeparator() + tail;
}

std::string fileNameOf(const std::string& path) {
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isSeparator(path[i]))
            cut = i;
    }
    // A path that ends in a separator has an empty name.
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string baseNameOf(const std::string& path) {
    std::string name = fileNameOf(path);
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 starts a name, not an extension: ".profile" stays whole, while
    // "a.tar.gz" becomes "a.tar".
    if (dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}

} // namespace vx::os
