/*
 * Checks the toolkit's wide and narrow registry keys, their values and the factories that open and
 * create them. The cases change the tree below the fixture's key through the toolkit and read it
 * back the same way, or use the fixture's raw helpers where the exact bytes matter. Failures are
 * told apart by exception type and, in places, by system error code. The flush and missing-entry
 * cases need special support from the test backend and are skipped without it.
 */
#include "setup/support/tests/RegistryFixture.h"

#include <gmock/gmock.h>

namespace vx::sys::win32::registry::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Keeps the paths in the order in which they were reported, so a test can check the order of
// deletion.
class RecordingObserver : public WideRegistryKey::DeleteObserver {
public:
    void keyDeleted(const std::wstring& path) override { paths.push_back(path); }
    std::vector<std::wstring> paths;
};

using RegistryKeyTest = RegistryFixture;

TEST_F(RegistryKeyTest, HiveNamesAreExactAndMissingKeysAreTheirOwnFailure) {
    const WideRegistryKey machine(L"HKLM", os::registry::KeyRead);
    EXPECT_EQ(machine.name(), L"HKLM");
    EXPECT_NE(machine.getHandle(), nullptr);
    // Refused in turn: a hive name in lower case, a hive that is not accepted, an empty path, and
    // a good name with one character too many. All give code 3, Win32's path not found.
    for (const wchar_t* path : {L"hklm\\Software", L"HKEY_CURRENT_CONFIG\\System", L"", L"HKLM2"}) {
        try {
            WideRegistryKey key(path);
            ADD_FAILURE() << "opened " << std::wstring(path).size();
        } catch (const InvalidKeyNameException& failure) {
            EXPECT_EQ(failure.getErrorCode(), 3u);
        }
    }
    // A well-formed path to a missing key has an exception type of its own. Asking whether a key
    // or value exists answers false, while reading a missing value throws.
    EXPECT_THROW(WideRegistryKey(widePath_ + L"\\Missing"), KeyDoesNotExistException);
    const WideRegistryKey key(widePath_);
    EXPECT_FALSE(key.hasSubKey(L"Missing"));
    EXPECT_FALSE(key.hasValue(L"Missing"));
    EXPECT_THROW(key.value(L"Missing"), CannotReadValueException);
    EXPECT_FALSE(WideRegistryKeyFactory().exists(widePath_ + L"\\Missing"));
    EXPECT_TRUE(WideRegistryKeyFactory().exists(widePath_));
}

TEST_F(RegistryKeyTest, SubKeyPathsJoinWithOneBackslash) {
    makeKeys({"Child"});
    // The trailing backslash is deliberate: the child's path below must still have a single
    // separator.
    const WideRegistryKey key(widePath_ + L"\\");
    const WideRegistryKey child = key.openSubKey(L"Child");
    EXPECT_EQ(child.path(), widePath_ + L"\\Child");
    EXPECT_EQ(child.name(), L"Child");
    // An empty parent adds no separator, so a hive name can be the first part of a path.
    EXPECT_EQ(WideRegistryKey::joinKeyPath(L"", L"HKCU"), L"HKCU");
    EXPECT_EQ(WideRegistryKey::joinKeyPath(L"HKCU", L"Software"), L"HKCU\\Software");
}

TEST_F(RegistryKeyTest, CopiesHaveHandlesOfTheirOwn) {
    std::unique_ptr<WideRegistryKey> original = std::make_unique<WideRegistryKey>(widePath_);
    const WideRegistryKey copy(*original);
    EXPECT_NE(copy.getHandle(), original->getHandle());
    const WideRegistryValue value = original->createValue(L"Number", 7u);
    // Destroys the key from which both the copy and the value were made. Both must go on working,
    // so neither may borrow its handle.
    original.reset();
    EXPECT_EQ(value.asDword(), 7u);
    EXPECT_TRUE(copy.hasValue(L"Number"));
}

// Names longer than the first buffer of 16 characters are read whole.
TEST_F(RegistryKeyTest, ListsAndOpensSubKeysAndValues) {
    const std::string longName(200, 'k');
    // Made out of order. The listing is expected by name without regard to case: a plain
    // comparison of character codes would put Beta before alpha.
    makeKeys({"Beta", "alpha", longName});
    const WideRegistryKey key(widePath_);
    key.createValue(L"Second", 2u);
    key.createValue(L"a value name longer than sixteen characters", 3u);
    const std::unique_ptr<WideRegistryKey::SubKeyList> list = key.subKeys();
    EXPECT_EQ(list->parentPath, widePath_);
    EXPECT_THAT(list->names(), ElementsAre(L"alpha", L"Beta", std::wstring(200, L'k')));
    // The listed keys are already open and need no second call before use.
    EXPECT_NE(list->keys[0].getHandle(), nullptr);
    // The order of values is the system's own (wine's is not the order of writing).
    const auto values = key.values();
    std::vector<std::wstring> names;
    for (const WideRegistryValue& value : *values)
        names.push_back(value.name() + L"=" + std::to_wstring(value.asDword()));
    EXPECT_THAT(
        names, UnorderedElementsAre(L"Second=2", L"a value name longer than sixteen characters=3"));
}

TEST_F(RegistryKeyTest, DeletesATreeBottomUpAndTellsTheObserverInThatOrder) {
    makeKeys({"Root\\A\\A1", "Root\\A\\A2", "Root\\B"});
    const WideRegistryKey root(widePath_ + L"\\Root");
    // A key that still has sub-keys is refused here; removing it with its contents takes the
    // separate tree call.
    EXPECT_THROW(root.deleteKey(), CannotDeleteKeyException);
    RecordingObserver observer;
    root.deleteKeyTree(&observer);
    const std::wstring base = widePath_ + L"\\Root";
    // Windows does not delete a key that still has sub-keys, so A1 and A2 go before A, and the
    // root goes last. Siblings follow in name order.
    EXPECT_THAT(observer.paths, ElementsAre(base + L"\\A\\A1", base + L"\\A\\A2", base + L"\\A",
                                            base + L"\\B", base));
    EXPECT_FALSE(WideRegistryKey(widePath_).hasSubKey(L"Root"));
}

TEST_F(RegistryKeyTest, NarrowKeysDeleteAndCopyTrees) {
    makeKeys({"Source\\Inner", "Target"});
    const NarrowRegistryKeyFactory factory;
    const NarrowRegistryKey source = factory.open(narrowPath_ + "\\Source");
    source.createValue("Top", 1u);
    source.openSubKey("Inner").createValue("Deep", 2u);
    // Copies the contents of Source and not Source itself: Inner arrives as Target\Inner, and the
    // value Top directly in Target.
    source.copyTo(factory.open(narrowPath_ + "\\Target"));
    EXPECT_EQ(factory.open(narrowPath_ + "\\Target\\Inner").value("Deep").asDword(), 2u);
    EXPECT_EQ(factory.open(narrowPath_ + "\\Target").value("Top").asDword(), 1u);
    // The observer is optional; null deletes the tree without reports.
    source.deleteKeyTree(nullptr);
    EXPECT_FALSE(factory.exists(narrowPath_ + "\\Source"));
    // Made does not exist yet and is created on the way; the key returned is the last one in the
    // path.
    const NarrowRegistryKey created = factory.create(narrowPath_ + "\\Made\\Below");
    EXPECT_EQ(created.name(), "Below");
    EXPECT_TRUE(factory.exists(narrowPath_ + "\\Made\\Below"));
}

TEST_F(RegistryKeyTest, MultiStringsEndWithTwoZerosAndReadBackWithoutEmptyEntries) {
    const NarrowRegistryKey key(narrowPath_);
    key.createValue("List", 0u).remove();
    // A missing value cannot be fetched, so an empty one is put in place for the call to set
    // below.
    setRaw("List", os::registry::RegMultiSz, {});
    key.value("List").set(std::vector<std::string>{"a", "b"});
    // Each string has its own zero and one more ends the list, which makes five bytes for two
    // strings of one letter.
    EXPECT_EQ(rawData("List"), (std::vector<std::uint8_t>{'a', 0, 'b', 0, 0}));
    EXPECT_THAT(key.value("List").asMultiString(), ElementsAre("a", "b"));
    // A last string without its zero still counts. An empty string ends the list, so the c after
    // two zeros is dropped and a leading zero leaves no entries at all.
    const struct {
        std::vector<std::uint8_t> data;
        std::vector<std::string> strings;
    } cases[] = {
        {{'a', 0, 'b'}, {"a", "b"}},
        {{'a', 'b', 0, 0, 'c', 0}, {"ab"}},
        {{0, 'a', 0}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        setRaw("List", os::registry::RegMultiSz, c.data);
        EXPECT_EQ(key.value("List").asMultiString(), c.strings) << c.data.size();
    }
}

TEST_F(RegistryKeyTest, NumbersAreExactlyFourBytes) {
    const NarrowRegistryKey key(narrowPath_);
    // Shorter and longer data are both refused: nothing is padded to four bytes or cut down to
    // them.
    for (const std::size_t size : {0u, 2u, 3u, 5u, 8u}) {
        setRaw("Number", os::registry::RegDword, std::vector<std::uint8_t>(size, 1));
        try {
            key.value("Number").asDword();
            ADD_FAILURE() << size << " bytes read as a number";
        } catch (const CannotReadValueException& failure) {
            EXPECT_EQ(failure.getErrorCode(), 1359u);
        }
    }
    // The length decides, not the type: four binary bytes are read as a number with the lowest
    // byte first, so 78 56 34 12 gives 0x12345678.
    setRaw("Number", os::registry::RegBinary, {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(key.value("Number").asDword(), 0x12345678u);
}

TEST_F(RegistryKeyTest, ReadsLongTextsWholeAndUpToTheirFirstZero) {
    const WideRegistryKey key(widePath_);
    // In UTF-16 this takes 6002 bytes with its terminator, so the reader has to cope with text of
    // considerable length.
    const std::wstring text(3000, L'x');
    key.createValue(L"Long", text);
    EXPECT_EQ(key.value(L"Long").asString(), text);
    // The explicit length of 5 keeps the inner zero and the letters after it in the text being
    // written; reading then stops at that zero.
    key.value(L"Long").set(std::wstring(L"ab\0cd", 5));
    EXPECT_EQ(key.value(L"Long").asString(), L"ab");
    // Without any data there is not even a terminator to find, and the text must still read as
    // empty.
    setRaw("Empty", os::registry::RegSz, {});
    EXPECT_EQ(key.value(L"Empty").asString(), L"");
}

TEST_F(RegistryKeyTest, RemovesValuesAndReportsAValueThatIsGone) {
    const WideRegistryKey key(widePath_);
    const WideRegistryValue value = key.createValue(L"Gone", 1u);
    value.remove();
    EXPECT_FALSE(key.hasValue(L"Gone"));
    try {
        // The object outlives the stored value. A second removal is no silent success but fails
        // with Win32 error 2, not found.
        value.remove();
        ADD_FAILURE() << "removed twice";
    } catch (const CannotDeleteValueException& failure) {
        EXPECT_EQ(failure.getErrorCode(), 2u);
    }
}

// A write that the system refuses is reported, never taken for done.
TEST_F(RegistryKeyTest, AWriteThatFailsIsReported) {
    // The key opens, but its handle carries read access only, so the system itself turns the
    // writes down.
    const WideRegistryKey readOnly(widePath_, os::registry::KeyRead);
    EXPECT_THROW(readOnly.createValue(L"Refused", 1u), CannotWriteValueException);
    EXPECT_THROW(readOnly.createValue(L"Refused", std::wstring(L"text")),
                 CannotWriteValueException);
    const NarrowRegistryKey narrow(narrowPath_, os::registry::KeyRead);
    EXPECT_THROW(narrow.setRawValue("Raw", os::registry::RegBinary, "x", 1),
                 CannotWriteValueException);
    // Opened again to look past the exceptions: nothing may have been stored.
    EXPECT_FALSE(WideRegistryKey(widePath_).hasValue(L"Refused"));
}

TEST_F(RegistryKeyTest, FlushesEveryWriteAndDeletionOnlyWhenAsked) {
    // A negative count means that the backend keeps none.
    if (os::testing::registryFlushCount() < 0)
        GTEST_SKIP() << "the backend does not count registry flushes";
    makeKeys({"One", "Two"});
    // Takes the difference around the action, so flushes made earlier in the process do not
    // matter.
    const auto flushesDuring = [](const auto& action) {
        const std::int64_t before = os::testing::registryFlushCount();
        action();
        return os::testing::registryFlushCount() - before;
    };
    const WideRegistryKey plain(widePath_);
    EXPECT_EQ(flushesDuring([&] {
                  plain.createValue(L"A", 1u).remove();
                  plain.openSubKey(L"One").deleteKey();
              }),
              0);
    // The last argument asks for flushing. One flush each is expected for creating, setting and
    // removing the value and for deleting the sub-key; the last shows that a key opened from this
    // one takes over the setting, and that opening adds no flush.
    const WideRegistryKey flushed(widePath_, WideRegistryKey::DefaultAccess, nullptr, true);
    EXPECT_EQ(flushesDuring([&] {
                  const WideRegistryValue value = flushed.createValue(L"A", 1u);
                  value.set(std::wstring(L"text"));
                  value.remove();
                  flushed.openSubKey(L"Two").deleteKey();
              }),
              4);
    EXPECT_EQ(flushesDuring([&] {
                  WideRegistryKeyFactory(WideRegistryKey::DefaultAccess, nullptr, true)
                      .create(widePath_ + L"\\Three");
              }),
              1);
}

TEST_F(RegistryKeyTest, AMissingDeletionEntryIsTheLibrarysFailure) {
    makeKeys({"Kept"});
    // With the library's deletion function hidden, the failure must be of the general system kind
    // and not the refusal to delete a key that has sub-keys.
    if (!os::testing::hideLibraryEntry("RegDeleteKeyExW"))
        GTEST_SKIP() << os::testing::unsupportedReason();
    const WideRegistryKey kept(widePath_ + L"\\Kept");
    EXPECT_THROW(kept.deleteKey(), SystemMessageException);
    // Brings the function back before the key is looked up again; the failed deletion must have
    // left it in place.
    os::testing::clearLibraryFaults();
    EXPECT_TRUE(WideRegistryKey(widePath_).hasSubKey(L"Kept"));
}

} // namespace
} // namespace vx::sys::win32::registry::test
