// Small pieces the dialogs of this add-on share: the common look, and the
// texts that name files.
#pragma once

#include <QString>

class QListWidget;
class QPushButton;
class QWidget;

namespace DialogSupport {

// Gives a dialog or the toolbar the editor's dark look.
void applyStyle(QWidget *top);

// Message boxes of the editor carry this caption.
QString editorCaption();

// A selection list with nothing to choose says so in one grey row that
// cannot be chosen, and its OK button is disabled; with rows again, OK is
// enabled.
void showEmptyState(QListWidget *list, QPushButton *ok, bool empty);

} // namespace DialogSupport
