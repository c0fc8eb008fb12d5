/*
 * Routes message boxes and file dialogs either to the handler last installed or, while none is, to
 * modal Qt dialogs built from the request. The handler pointer is atomic, so installing and
 * reading it need no lock. The handler is not owned, so it must outlive its installation.
 */
#include "utilities/DialogSeam.h"

#include <QFileDialog>

#include <atomic>

namespace NS_Utilities {

namespace {

std::atomic<IDialogHandler *> g_handler{nullptr};

QMessageBox::StandardButton standardBox(const MessageBoxRequest &r)
{
    // Information is the starting icon, so that kind needs no assignment of its own.
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (r.kind) {
    case MessageBoxRequest::Question:
        icon = QMessageBox::Question;
        break;
    case MessageBoxRequest::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageBoxRequest::Critical:
        icon = QMessageBox::Critical;
        break;
    case MessageBoxRequest::Information:
        break;
    }
    QMessageBox box(icon, r.caption, r.text, r.buttons, r.parent);
    // NoButton leaves Qt's own choice of default and escape button in place.
    if (r.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(r.defaultButton);
    if (r.escapeButton != QMessageBox::NoButton)
        box.setEscapeButton(r.escapeButton);
    // For standard buttons, exec returns the chosen button's value, hence the cast.
    const int answer = box.exec();
    return QMessageBox::StandardButton(answer);
}

QString standardFileDialog(const FileDialogRequest &r, QString *selectedFilter)
{
    // Every kind other than Save opens a file.
    if (r.kind == FileDialogRequest::Save)
        return QFileDialog::getSaveFileName(r.parent, r.caption, r.startName, r.filter, selectedFilter);
    return QFileDialog::getOpenFileName(r.parent, r.caption, r.startName, r.filter, selectedFilter);
}

} // namespace

IDialogHandler::~IDialogHandler() = default;

IDialogHandler *setDialogHandler(IDialogHandler *handler)
{
    return g_handler.exchange(handler);
}

QMessageBox::StandardButton showMessageBox(const MessageBoxRequest &request)
{
    if (IDialogHandler *h = g_handler.load())
        return h->messageBox(request);
    return standardBox(request);
}

QString showFileDialog(const FileDialogRequest &request, QString *selectedFilter)
{
    if (IDialogHandler *h = g_handler.load())
        return h->fileDialog(request, selectedFilter);
    return standardFileDialog(request, selectedFilter);
}

} // namespace NS_Utilities
