// Shared by the transfer dialogs: the receive error texts, the hand-over of
// a report to the GUI thread, and fixing a form at its size.
#pragma once

#include <QString>

class QDialog;
class QLabel;
class QObject;

namespace TransferSupport {

// The text of a receive error code (1 checksum, 2 byte count, 3 data
// number); empty for any other code.
QString receiveErrorText(int code);
// "Bulk Data Timeout Error!", translated.
QString timeoutText();

// Any thread. Queues callback(target, value) to the GUI thread and returns at
// once; the callback gets null when the target is gone by then.
void post(QObject *target, void (*callback)(QObject *, int), int value);

// The dialog keeps its size; a top layout gets fixed resize mode.
void fixSize(QDialog *dialog);
// The editor's dark look.
void applyLook(QDialog *dialog);

// Shrinks a label's font until its text fits the label's own size (the
// forms' places were made for smaller fonts than the system's today).
void fitText(QLabel *label);

// The message box caption of the editor.
QString caption();

} // namespace TransferSupport
