/*
 * Gives tests the dialog model through the public testing types, copying its records field by
 * field and passing the other calls straight on.
 */
#include "os/Testing.h"

#include "os/linux/DialogModel.h"

namespace vx::os::testing {

std::vector<DialogRecord> recordedDialogs() {
    std::vector<DialogRecord> records;
    // Loops over a copy made under the model's lock, so dialogs may change meanwhile without
    // affecting the records.
    for (const linux_backend::DialogState& state : linux_backend::recordedDialogs()) {
        DialogRecord record;
        record.templateId = state.templateId;
        record.alive = state.alive;
        record.shown = state.shown;
        record.title = state.title;
        record.itemTexts = state.itemTexts;
        for (const linux_backend::DialogItemMessage& sent : state.itemMessages)
            record.itemMessages.push_back({sent.item, sent.message, sent.wParam, sent.lParam});
        records.push_back(record);
    }
    return records;
}

void forgetDialogs() {
    linux_backend::forgetDialogs();
}

bool setModalDialogAnswer(int command) {
    linux_backend::setModalDialogAnswer(command);
    return true;
}

} // namespace vx::os::testing
