#pragma once
// Test hooks of the platform layer. Only tests include this header.
//
// A hook a backend cannot offer reports that through its result (false, or an empty object), so
// that the test can skip with the reason from unsupportedReason().

#include "os/Neighbours.h"
#include "os/ServiceTesting.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vx::os::testing {

// Why the hooks of this backend are not available, or empty when they are.
std::string unsupportedReason();

// Makes loadLibrary of that file name fail with error 126, as if the library were absent.
bool failLibraryLoad(const std::string& fileName);
// Makes findLibraryEntry of that entry fail with error 127 in every library.
bool hideLibraryEntry(const std::string& entryName);
// Makes executablePath fail with error 2, as if the platform could not name the program; false
// where the backend cannot.
bool failExecutablePath(bool fail);
// Removes every library fault set above (the executable's name included).
void clearLibraryFaults();

// The milliseconds that the calling thread's last wait (os/Wait.h) handed to the platform.
std::uint32_t lastWaitMilliseconds();

// True while the process has a child process, running or ended without anyone having collected
// its exit status; false where the backend keeps no such state.
bool hasChildProcesses();

// The command lines started with startCommandLine (os/Process.h) so far, in order; empty where
// the backend does not record them.
std::vector<std::wstring> startedCommandLines();

// The threads made by createSuspendedThread (os/Thread.h) that wait to be resumed, cancelled or
// closed: the start records the backend keeps for them.
std::size_t suspendedThreadCount();

// Takes from the calling thread, for the rest of its life, the right to raise its priority
// beyond what it has; false where the backend cannot.
bool denyThreadPriorityRaise();

// Why the system's error texts are not worded as English Windows words them (the wording that
// tests quote), or empty when they are. The Linux backend's table holds that wording; wine and a
// localized Windows word them their own way, and a test that quotes them skips with this reason.
std::string errorTextsDifferReason();

// Why debugger output (os/DebugOutput.h) does not reach standard error, where a test captures
// it, or empty when it does.
std::string debugOutputUncapturedReason();

// A writable buffer whose last byte lies right before an inaccessible page, so that a read or
// write past its end faults at once.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // Null when the backend cannot guard memory.
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// The security model (users, console session, impersonation, desktops, access lists). By default
// a console session is attached and the process's own user is logged on to it.
// Logs on the given user (identifier text and account name) at the console.
bool setConsoleUser(const std::string& sidText, const std::string& accountName);
// Detaches the console session (activeConsoleSessionId answers 0xFFFFFFFF).
bool setNoConsoleSession();
// Keeps the session attached but with nobody logged on to it.
bool setNoConsoleUser();
// Makes every impersonation call fail.
bool failImpersonation(bool fail);
// Makes the process user a member of the Administrators group or not (isAdministratorsMember).
bool setAdministrator(bool member);
// The identifier text of the process's own user; empty when unsupported.
std::string processUserSid();
// Makes reading and writing the security of that object fail with access denied.
bool denySecurityRead(void* object);
// Marks the calling thread as owning windows, so that it cannot change its desktop.
bool setThreadOwnsWindows(bool owns);
// The desktop that receives input ("Default" unless set; empty: none can be opened, as while the
// secure desktop shows), and desktops that cannot be opened (5), by name.
bool setInputDesktop(const std::string& name);
bool denyDesktop(const std::string& name);
// Back to the defaults above, and no access lists or desktop switches remembered.
void resetSecurityModel();

// The directory that holds the state of the modelled Windows facilities (registry hives, ...);
// an empty path returns to the environment's choice. Tests give each case a fresh one.
bool setSystemRoot(const std::string& path);

// A fresh, empty system root for the life of the object (nothing where the backend has no model);
// the root in force before it is in force again after it.
class ScopedSystemRoot {
public:
    ScopedSystemRoot();
    ~ScopedSystemRoot();
    ScopedSystemRoot(const ScopedSystemRoot&) = delete;
    ScopedSystemRoot& operator=(const ScopedSystemRoot&) = delete;
    // Empty where the backend has no model.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};
// Registry faults by full key path, e.g. "HKEY_LOCAL_MACHINE\Software\Vextrel\Core" (the
// current user's keys are under "HKEY_USERS\<identifier>"): opening or creating a denied key
// fails with 5; a hidden key is not found (2) when opened and cannot be created (5).
bool denyRegistryKey(const std::string& path);
bool hideRegistryKey(const std::string& path);
// Makes every deletion of a value of the key fail with 5, until clearRegistryFaults.
bool lockRegistryValues(const std::string& path);
// Makes every registration of a registry change notification fail.
bool failRegistryNotifications(bool fail);
void clearRegistryFaults();
// Drops every volatile registry key, as a restart of the machine does: this process takes on a
// new boot, and the hives it saves from then on belong to that boot.
bool simulateRestart();
// The number of successful registry flushes (RegFlushKey) since the process started; -1 where
// the backend does not count them.
std::int64_t registryFlushCount();
// The file-system model (os/FileSystem.h): the file acts as a loaded image (it can be renamed,
// but neither overwritten nor deleted); false where the backend has no model.
bool setFileInUse(const std::wstring& path, bool inUse);
// Plants a junction (when the target is a folder) or a symbolic link (to a file) at the link's
// path, as any user can in a folder they may write to; the target may be missing. False where
// the backend has no model.
bool plantFileLink(const std::wstring& link, const std::wstring& target);
// Makes every delete-at-restart fail with access denied, as it does without administrator
// rights; false where the backend has no model.
bool failRestartDeletes(bool fail);
// The full paths scheduled for deletion at the next restart, oldest first; empty where the
// backend has no model.
std::vector<std::wstring> pendingRestartDeletes();
// The native path of a Windows path in the model, for tests that write files; empty where the
// backend has no model.
std::string modelFilePath(const std::wstring& path);
// Where a test reaches the file at a Windows path: the model's native file where the backend has
// a model, the path itself where it has none. The whole file is read or written in binary.
std::filesystem::path testFileLocation(const std::wstring& path);
std::string readTestFile(const std::wstring& path);
void writeTestFile(const std::wstring& path, const std::string& text);
// The signature model (os/Signature.h): the file's signature as of its present contents, with the
// trust result WinVerifyTrust gives for it (0 trusted, TrustUntrustedRoot, ...) and the signer's
// display name (empty: no signer can be read). TrustNoSignature takes the signature away. False
// where the backend has no model.
bool setFileSignature(const std::wstring& path, std::uint32_t trustResult,
                      const std::wstring& signer);
// Windows Installer's model (os/WindowsInstaller.h): an installed product of the upgrade code
// with that "VersionString"; false where the backend has no model.
bool addModelMsiProduct(const std::wstring& upgradeCode, const std::wstring& productCode,
                        const std::wstring& version);
// Makes the process a 32-bit program on 64-bit Windows (WOW64) or a native one, for isWow64Process
// and the registry's default view; false where the backend cannot choose.
bool setWow64Process(bool wow64);
// Whether the calling thread has file-system redirection turned off (os/Wow64.h) and not turned
// back on; false where the backend keeps no such model.
bool fileSystemRedirectionOff();

// Puts every shared-memory name of this process under its own prefix (after the backend's own),
// so that a test and the child processes it gives the same prefix meet no other process's
// mappings. False when the backend has one fixed namespace.
bool setSharedMemoryNamePrefix(const std::string& prefix);

// Message boxes: each box shown is recorded; the answer is the button id returned (1 OK), or 0
// to make showing fail with the given error.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    std::uint32_t style = 0;
};
bool setMessageBoxAnswer(int answer, std::uint32_t error);
std::vector<MessageBoxRecord> shownMessageBoxes();
// Forgets the boxes shown and answers OK again.
void clearMessageBoxes();

// The desktop (os/Desktop.h): the user's interface language and the addresses opened so far;
// resetDesktop returns to English (United States) and forgets them.
bool setUserUiLanguage(std::uint16_t language);
// The dialogs made so far (os/Dialog.h), oldest first, with what was set and sent to them;
// empty where the backend keeps no record.
struct DialogItemMessageRecord {
    int item = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};
struct DialogRecord {
    int templateId = 0;
    bool alive = false;
    bool shown = false;
    std::wstring title;
    std::map<int, std::wstring> itemTexts;
    std::vector<DialogItemMessageRecord> itemMessages;
};
std::vector<DialogRecord> recordedDialogs();
void forgetDialogs();
// The command of the button that the user presses in each modal dialog (os/Dialog.h's
// runModal) once it is initialised; IDOK until set. False where the backend cannot press it.
bool setModalDialogAnswer(int command);
std::vector<std::wstring> openedUrls();
void resetDesktop();

// Why an accelerator of os/Window.h cannot be pressed by a message alone (Windows reads Alt from
// the keyboard's live state, which a posted message does not change), or empty when the
// message's Alt bit is enough.
std::string acceleratorAltFromKeyboardReason();
// Whether the executable's window class of that name has its large and small icons (os/Window.h's
// class look); false where the backend cannot tell.
bool windowClassHasIcons(const std::u16string& className, bool& hasIcons);

// The tips of the icons in the notification area now (os/TrayIcon.h); false where the backend
// cannot list them (Windows shows them to the user, not to the process).
bool trayIconTips(std::vector<std::string>& tips);

// Why the system lets a second server pipe of a name be made although the first demanded to be
// the first instance (wine does), or empty when it refuses it.
std::string firstPipeInstanceUnenforcedReason();
// Why a server pipe has no access list of its own to read (the Linux backend keeps its pipes to
// their user by the socket's file mode), or empty when it has one.
std::string pipeAccessListUnmodelledReason();
// Why a connected datagram socket does not learn of an ICMP port-unreachable answer (wine does
// not), or empty when its next receive fails with 10054.
std::string datagramRefusalUnreportedReason();

// The interfaces UPnP searches run on (os/UpnpSearch.h), by name; empty returns to every
// interface. False where the backend cannot choose (the Windows finder searches everywhere).
bool setUpnpInterfaces(const std::vector<std::string>& names);

// Announces one UPnP root device on the loopback interface, from a thread of its own, until it
// is withdrawn (a byebye is sent) or released. announced() is false where the backend has no
// responder.
class UpnpResponder {
public:
    struct State;

    UpnpResponder(const std::string& deviceType, const std::string& uniqueDeviceName,
                  const std::string& friendlyName);
    ~UpnpResponder();
    UpnpResponder(const UpnpResponder&) = delete;
    UpnpResponder& operator=(const UpnpResponder&) = delete;

    bool announced() const;
    void withdraw();

private:
    State* state_ = nullptr;
};

// The static neighbour entries requested since the last clear, in order (os/Neighbours.h); the
// Windows backend records none, and clearing answers false there.
std::vector<net::NeighbourEntry> recordedNeighbourEntries();
bool clearRecordedNeighbourEntries();

} // namespace vx::os::testing
