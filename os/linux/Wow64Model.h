#pragma once
// The model's answer to "is this a 32-bit program on 64-bit Windows": a plain 64-bit program
// unless a test says otherwise. The registry model chooses its default view by it.

namespace vx::os::linux_backend {

bool isWow64Model();
void setWow64Model(bool wow64);
// Whether the calling thread has turned its file-system redirection off and not back on.
bool isRedirectionOffModel();

} // namespace vx::os::linux_backend
