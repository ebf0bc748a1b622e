/*
 * Tests how the provider gives display numbers to the sources it makes: the preferred number when
 * it is free, otherwise the lowest free one from 0. The number chosen is written back into the
 * caller's configuration and is free again after a release or a failure. The fixture keeps
 * acquired sources in `held`, and its teardown releases them and checks that no display and no
 * number is left over.
 */
#include "core/entry/director/SourceConfiguration.h"
#include "core/entry/director/SourceProviderImpl.h"
#include "core/entry/director/tests/DirectorDoubles.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vx::tk::posixvxm {

struct SourceProviderImplTestAccess {
    static std::set<std::int32_t> numbersInUse(const SourceProviderImpl& provider) {
        return provider.numbersInUse();
    }
};

namespace test {
namespace {

class SourceProviderWorld : public ::testing::Test {
protected:
    // `decided` is read from the configuration after the call, because the provider reports its
    // choice there.
    dez::IConfigurableSource* acquire(std::int32_t preferred, std::int32_t* decided = nullptr) {
        SourceConfiguration configuration;
        configuration.setPreferredDisplayNumber(preferred);
        dez::IConfigurableSource* source = provider.acquireSource(configuration);
        if (decided != nullptr)
            *decided = configuration.preferredDisplayNumber();
        return source;
    }
    static std::int32_t numberOf(dez::IConfigurableSource* source) {
        return dynamic_cast<DisplayDouble&>(*source).sourceConfiguration().preferredDisplayNumber();
    }
    // A source that a test releases itself must be taken out of `held`, or it would be released
    // twice here.
    void TearDown() override {
        for (dez::IConfigurableSource* source : held)
            provider.releaseSource(source);
        EXPECT_EQ(DisplayDouble::live(), 0);
        EXPECT_TRUE(SourceProviderImplTestAccess::numbersInUse(provider).empty());
    }

    // Declared before the provider, which takes its address: members are destroyed in reverse
    // order, so the desktop outlives it.
    DesktopDouble desktop;
    SourceProviderImpl provider{&desktop, makeDisplay};
    std::vector<dez::IConfigurableSource*> held;
};

TEST_F(SourceProviderWorld, GivesTheLowestFreeNumberOrThePreferredOne) {
    for (int i = 0; i < 3; ++i)
        held.push_back(acquire(-1));
    EXPECT_EQ(SourceProviderImplTestAccess::numbersInUse(provider),
              (std::set<std::int32_t>{0, 1, 2}));
    // With 0 and 2 still in use, the lowest free number is 1, not 3.
    provider.releaseSource(held[1]);
    held.erase(held.begin() + 1);
    held.push_back(acquire(-1));
    EXPECT_EQ(numberOf(held.back()), 1);

    std::int32_t decided = 0;
    held.push_back(acquire(5, &decided));
    EXPECT_EQ(decided, 5);
    // 5 is taken by now and 0, 1 and 2 are held, so the fallback is 3.
    held.push_back(acquire(5, &decided));
    EXPECT_EQ(decided, 3);
    EXPECT_EQ(numberOf(held.back()), 3);
    EXPECT_EQ(desktop.log.back(), "added 3");
}

TEST_F(SourceProviderWorld, PrefersFiveThenGivesZero) {
    std::int32_t decided = 0;
    held.push_back(acquire(5, &decided));
    EXPECT_EQ(decided, 5);
    // The fallback starts from 0, not from the number after the preferred one.
    held.push_back(acquire(5, &decided));
    EXPECT_EQ(decided, 0);
}

TEST_F(SourceProviderWorld, ANegativeNumberIsNeverATarget) {
    std::int32_t decided = 0;
    // -7 is handled as -1 is: no preference, so the lowest free number.
    held.push_back(acquire(-7, &decided));
    EXPECT_EQ(decided, 0);
    EXPECT_EQ(desktop.log, (std::vector<std::string>{"added 0"}));
}

TEST_F(SourceProviderWorld, AFailedDisplayGivesItsNumberBack) {
    // A refusal by the desktop gives null, while a failure in the factory below throws; both must
    // free the number.
    desktop.refuse = true;
    EXPECT_EQ(acquire(-1), nullptr);
    desktop.refuse = false;
    // The factory's failure reaches the caller; the number is free again.
    EXPECT_THROW(acquire(99), sys::InternalError);
    EXPECT_TRUE(SourceProviderImplTestAccess::numbersInUse(provider).empty());
    held.push_back(acquire(-1));
    EXPECT_EQ(numberOf(held.back()), 0);

    // A configuration of another type is turned down with null, and releasing null must do
    // nothing.
    dez::Configuration other("DesktopConfiguration");
    EXPECT_EQ(provider.acquireSource(other), nullptr);
    provider.releaseSource(nullptr);
}

} // namespace
} // namespace test
} // namespace vx::tk::posixvxm
