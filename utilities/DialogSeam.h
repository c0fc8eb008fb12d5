// The one road by which library code asks the user something: message boxes
// and file dialogs. By default they are Qt's standard dialogs; a handler set
// with setDialogHandler answers instead (tests give the answers a user would,
// a host may route the questions elsewhere).
//
// GUI thread only, like the dialogs themselves.
#pragma once

#include "utilities/utilities_global.h"

#include <QMessageBox>
#include <QString>

class QWidget;

namespace NS_Utilities {

struct MessageBoxRequest
{
    enum Kind { Question, Information, Warning, Critical };
    Kind kind = Information;
    QWidget *parent = nullptr;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
};

struct FileDialogRequest
{
    enum Kind { Open, Save };
    Kind kind = Open;
    QWidget *parent = nullptr;
    QString caption;
    QString startName;
    QString filter; // "Description ( *.ext);;..."
};

class KELVA_UTILITIES_EXPORT IDialogHandler
{
public:
    virtual ~IDialogHandler();
    // The button chosen; the escape button (or NoButton) when the box was closed.
    virtual QMessageBox::StandardButton messageBox(const MessageBoxRequest &request) = 0;
    // The file chosen (empty when the user cancelled) and, in selectedFilter
    // when given, the filter the user chose.
    virtual QString fileDialog(const FileDialogRequest &request, QString *selectedFilter) = 0;
};

// Installs a handler (not owned; null restores the standard dialogs) and
// returns the one it replaces.
KELVA_UTILITIES_EXPORT IDialogHandler *setDialogHandler(IDialogHandler *handler);

KELVA_UTILITIES_EXPORT QMessageBox::StandardButton showMessageBox(const MessageBoxRequest &request);
KELVA_UTILITIES_EXPORT QString showFileDialog(const FileDialogRequest &request, QString *selectedFilter = nullptr);

} // namespace NS_Utilities
