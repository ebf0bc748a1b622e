#pragma once
// An all-qualities profile is costly to build (512 step tables and quantisers): the tests share
// one. Tests that select a quality select 64 again when they are done.

#include "core/encoder/profile/Profile.h"

#include <memory>

namespace vx::nazo::vx3::encoder::test {

inline std::shared_ptr<Profile> sharedProfile() {
    static const std::shared_ptr<Profile> profile = createAllQualitiesProfile();
    return profile;
}

} // namespace vx::nazo::vx3::encoder::test
