// Small pieces the dialogs of this add-on share: the common look, and the
// texts that name files.
#pragma once

#include <QString>

#include <QList>

class KListBox;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace DialogSupport {

// Gives a dialog or the toolbar the editor's dark look.
void applyStyle(QWidget *top);

// GUI thread. A dialog's look: the editor's dark one (applyStyle), and
// every label, button, check box, radio button and group title showing its
// whole text at the dialog's font. Each time the dialog shows (its texts and
// fonts are final then; the editor gives a window its font after the add-on
// made it), a widget whose text does not fit grows, and with it what holds
// it, up to the window. The widgets beside or below a grown one move along
// by as much, so that none covers it and a column of fields stays a column;
// nothing else moves. A window with a layout grows to the layout's minimum.
// Texts are never shrunk.
void applyDialogLook(QDialog *dialog);

// Message boxes of the editor carry this caption.
QString editorCaption();

// A selection list with nothing to choose says so in one grey row that
// cannot be chosen, and its OK button is disabled; with rows again, OK is
// enabled.
void showEmptyState(QListWidget *list, QPushButton *ok, bool empty);

// The form the parameter list dialogs (arpeggio, wave) share: a bank label
// and combo over the list, then Monitor, OK and Cancel in one row.
struct SelectListForm
{
    QLabel *label = nullptr;
    QComboBox *bank = nullptr;
    KListBox *list = nullptr;
    QCheckBox *monitor = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

// Builds that form into the dialog; the outer layout and the list get the
// names given.
SelectListForm buildSelectListForm(QDialog *dialog, const char *layoutName, const char *listName);
// The form's texts in the dialog's translation context, with its title.
void translateSelectListForm(QDialog *dialog, const SelectListForm &form, const char *context, const char *title);

// Highlights the row of the value (the first row when the value has none) and
// shows the empty state when there are no rows.
void selectValueRow(QListWidget *list, QPushButton *ok, const QList<int> &rowValues, int value);

} // namespace DialogSupport
