/*
 * Models dialogs in memory on top of a plain window class, recording what is done to each so that
 * tests can read it back. createDialog makes the window, stores a record and the caller's
 * procedure, and then runs that procedure for initialisation; later messages reach it through
 * dialogClassProcedure. A modal dialog has no message loop: runModal presses one preset button and
 * collects the result that endModal stored. All state sits in one DialogWorld behind a
 * non-recursive mutex, which must be released before a dialog procedure runs or a window is
 * destroyed, since both come back into functions that lock it.
 */
#include "os/Dialog.h"

#include "os/Error.h"
#include "os/linux/DialogModel.h"

#include <mutex>

namespace vx::os::dialog {

namespace {

using linux_backend::DialogState;

struct DialogWorld {
    std::mutex lock;
    // Dialogs in the order they were made; a handle names its latest one.
    std::vector<DialogState> dialogs;
    // Holds positions rather than pointers, because adding a dialog can move the records in
    // memory.
    std::map<WindowHandle, std::size_t> byHandle;
    std::map<WindowHandle, DialogProcedure> procedures;
    // The results of modal dialogs whose procedure ended them.
    std::map<WindowHandle, std::intptr_t> modalResults;
    int modalAnswer = IdOk;
    bool classRegistered = false;
};

DialogWorld& dialogWorld() {
    static DialogWorld instance;
    return instance;
}

const std::u16string DialogClass = u"VxDialogModel";

// The caller must hold the lock and use the result only while holding it. Unknown handles and
// dialogs already destroyed both give null.
DialogState* dialogStateOf(WindowHandle dialog) {
    DialogWorld& world = dialogWorld();
    const auto found = world.byHandle.find(dialog);
    if (found == world.byHandle.end() || !world.dialogs[found->second].alive)
        return nullptr;
    return &world.dialogs[found->second];
}

// Takes the lock itself, so it must not be called with the lock held. The procedure is returned by
// value and can then be called without the lock.
DialogProcedure dialogProcedureOf(WindowHandle dialog) {
    std::lock_guard guard(dialogWorld().lock);
    const auto found = dialogWorld().procedures.find(dialog);
    return found == dialogWorld().procedures.end() ? nullptr : found->second;
}

// The dialog manager's part: WM_CLOSE is the Cancel command, and the end of the window ends its
// record.
std::intptr_t dialogClassProcedure(WindowHandle window, std::uint32_t message,
                                   std::uintptr_t wParam, std::intptr_t lParam) {
    // A nonzero answer lets window creation go on. No procedure is stored for the window at this
    // point, so it could not be asked.
    if (message == window::WmNcCreate)
        return 1;
    if (message == window::WmNcDestroy) {
        std::lock_guard guard(dialogWorld().lock);
        // The record stays in the list, marked dead, so tests can still read it. Dropping the
        // procedure makes later messages to this handle return 0.
        if (DialogState* state = dialogStateOf(window))
            state->alive = false;
        dialogWorld().procedures.erase(window);
        return 0;
    }
    const DialogProcedure procedure = dialogProcedureOf(window);
    if (procedure == nullptr)
        return 0;
    if (message == window::WmClose)
        return procedure(window, window::WmCommand, IdCancel, 0);
    return procedure(window, message, wParam, lParam);
}

} // namespace

// Returns null when the class or the window cannot be made. The procedure must not be null, as it
// is called without a check.
WindowHandle createDialog(int templateId, DialogProcedure procedure) {
    const window::ModuleHandle module = window::executableModule();
    {
        std::lock_guard guard(dialogWorld().lock);
        // Checking and registering under one lock keeps two threads from both registering the
        // class. After a failure the flag stays false, so the next call tries again.
        if (!dialogWorld().classRegistered) {
            if (!window::registerClass(module, DialogClass, dialogClassProcedure, 0))
                return nullptr;
            dialogWorld().classRegistered = true;
        }
    }
    // Made without the lock, because messages sent during creation can reach dialogClassProcedure,
    // which takes it.
    const WindowHandle dialog =
        window::createWindow(module, DialogClass, u"Dialog", 0, nullptr, nullptr);
    if (dialog == nullptr)
        return nullptr;
    {
        std::lock_guard guard(dialogWorld().lock);
        DialogWorld& world = dialogWorld();
        DialogState state;
        state.templateId = templateId;
        state.title = L"Dialog";
        world.dialogs.push_back(state);
        // The third dialog gets index 2. A handle value used before now leads to the new record.
        world.byHandle[dialog] = world.dialogs.size() - 1;
        world.procedures[dialog] = procedure;
    }
    // Runs after the record is stored, so the procedure can already set titles and texts on the
    // dialog.
    procedure(dialog, WmInitDialog, 0, 0);
    return dialog;
}

// Returns the value given to endModal, or -1 when creation failed or the procedure did not end the
// dialog. The owner window is ignored.
std::intptr_t runModal(int templateId, WindowHandle, DialogProcedure procedure) {
    const WindowHandle dialog = createDialog(templateId, procedure);
    if (dialog == nullptr)
        return -1;
    int answer = IdOk;
    {
        std::lock_guard guard(dialogWorld().lock);
        if (DialogState* state = dialogStateOf(dialog))
            state->shown = true;
        answer = dialogWorld().modalAnswer;
    }
    procedure(dialog, window::WmCommand, static_cast<std::uintptr_t>(answer), 0);
    std::intptr_t result = -1;
    bool ended = false;
    {
        std::lock_guard guard(dialogWorld().lock);
        const auto found = dialogWorld().modalResults.find(dialog);
        if (found != dialogWorld().modalResults.end()) {
            result = found->second;
            ended = true;
            // Removed so that a later dialog with the same handle value cannot pick up this
            // result.
            dialogWorld().modalResults.erase(found);
        }
    }
    window::destroyWindow(dialog);
    // Set after the window is destroyed, so nothing in the destruction can overwrite the error.
    if (!ended)
        setLastError(1400);
    return result;
}

// Only stores the result; the window lives on until runModal destroys it. A second call before
// then replaces the first result.
bool endModal(WindowHandle dialog, std::intptr_t result) {
    std::lock_guard guard(dialogWorld().lock);
    if (dialogStateOf(dialog) == nullptr) {
        setLastError(1400);
        return false;
    }
    dialogWorld().modalResults[dialog] = result;
    return true;
}

bool showCentred(WindowHandle dialog) {
    std::lock_guard guard(dialogWorld().lock);
    DialogState* state = dialogStateOf(dialog);
    if (state == nullptr) {
        setLastError(1400);
        return false;
    }
    state->shown = true;
    return true;
}

bool setTitle(WindowHandle dialog, const std::wstring& title) {
    std::lock_guard guard(dialogWorld().lock);
    DialogState* state = dialogStateOf(dialog);
    if (state == nullptr) {
        setLastError(1400);
        return false;
    }
    state->title = title;
    return true;
}

bool setItemText(WindowHandle dialog, int item, const std::wstring& text) {
    std::lock_guard guard(dialogWorld().lock);
    DialogState* state = dialogStateOf(dialog);
    if (state == nullptr) {
        setLastError(1400);
        return false;
    }
    state->itemTexts[item] = text;
    return true;
}

std::intptr_t sendItemMessage(WindowHandle dialog, int item, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam) {
    std::lock_guard guard(dialogWorld().lock);
    DialogState* state = dialogStateOf(dialog);
    if (state == nullptr)
        return 0;
    // The message is recorded but not acted on, and the parameters are kept as raw values, so a
    // pointer among them may be stale when a test reads it.
    state->itemMessages.push_back({item, message, wParam, lParam});
    return 0;
}

// True means the message has been handled, including its dispatch, so the caller must not dispatch
// it again. Escape is turned into the Cancel command and goes no further.
bool isDialogMessage(WindowHandle dialog, const window::Message& message) {
    if (message.window != dialog || !exists(dialog))
        return false;
    if (message.message == WmKeyDown && message.wParam == VirtualKeyEscape) {
        if (const DialogProcedure procedure = dialogProcedureOf(dialog))
            procedure(dialog, window::WmCommand, IdCancel, 0);
        return true;
    }
    window::dispatchMessage(message);
    return true;
}

bool exists(WindowHandle dialog) {
    std::lock_guard guard(dialogWorld().lock);
    return dialogStateOf(dialog) != nullptr;
}

bool destroy(WindowHandle dialog) {
    if (!exists(dialog)) {
        setLastError(1400);
        return false;
    }
    return window::destroyWindow(dialog);
}

} // namespace vx::os::dialog

namespace vx::os::linux_backend {

std::vector<DialogState> recordedDialogs() {
    std::lock_guard guard(dialog::dialogWorld().lock);
    return dialog::dialogWorld().dialogs;
}

void setModalDialogAnswer(int command) {
    std::lock_guard guard(dialog::dialogWorld().lock);
    dialog::dialogWorld().modalAnswer = command;
}

// Both containers go together, as byHandle holds positions in dialogs. The procedures stay, so
// windows still open keep receiving their messages.
void forgetDialogs() {
    std::lock_guard guard(dialog::dialogWorld().lock);
    dialog::dialogWorld().dialogs.clear();
    dialog::dialogWorld().byHandle.clear();
}

} // namespace vx::os::linux_backend
