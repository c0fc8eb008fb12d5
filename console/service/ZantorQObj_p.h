// What the session object's source files share: the editor modules and
// editors it opens, and the small helpers its messages are made with.
// Private to the service.
#pragma once

#include "interfaces/AddOnIdentifiers.h"
#include "service/MemoryLock_p.h"
#include "service/ZantorQObj.h"
#include "utilities/DialogSeam.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QString>
#include <QUuid>

class QWidget;

namespace ServiceInternal {
namespace Session {

// Editor modules whose windows the session object opens or closes.
// The dialogs add-on and the voice library module answer to the identifiers
// their own side declares; one header holds both.
inline const QUuid kDialogsModule = AddOnIds::quuid(AddOnIds::DialogsAddOn);
inline const QUuid kVoiceLibraryModule = AddOnIds::quuid(AddOnIds::VoiceLibraryModule);
inline const QUuid kNormalElementModule(QStringLiteral("{2FF2DEBB-C7AD-4FFB-BADC-C349EC4078A9}"));
inline const QUuid kDetailDialogsModule(QStringLiteral("{CD38DC80-836E-4644-93C8-61FC10C5F9C0}"));
inline const QUuid kDrumKeyModule(QStringLiteral("{E3D3AD7B-79EA-49DC-8D0F-5EA17650C19C}"));
inline const QUuid kLFOModule(QStringLiteral("{6E9FAE4D-0CEE-41E7-9DAE-EB76550B2AA6}"));

// Editors of the dialogs add-on: the save action, and the two audition actions.
inline constexpr int kSaveEditor = 15;
inline constexpr int kAuditionStoredEditor = 36;
inline constexpr int kAuditionEditBufferEditor = 34;
inline constexpr int kVoiceLibraryEditor = 3;

using ServiceInternal::MemoryLock;

inline QEvent *plainEvent(int type)
{
    return new QEvent(QEvent::Type(type));
}

// The end of a transfer on its way to the GUI thread: how it ended, and
// which transfer of the session object it was.
class TransferEndedEvent : public QEvent
{
public:
    TransferEndedEvent(int how, unsigned serial)
        : QEvent(QEvent::Type(ZantorIMemAPIQObject::TransferEndedEventType)), how(how), serial(serial)
    {
    }
    int how;
    unsigned serial;
};

inline QString translated(const char *text)
{
    return QCoreApplication::translate("@default", text);
}

// The fixed text, and below it why, when the reason is known.
inline QString withReason(const QString &text, const QString &reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
}

inline void information(QWidget *parent, const QString &caption, const QString &text)
{
    NS_Utilities::MessageBoxRequest r;
    r.kind = NS_Utilities::MessageBoxRequest::Information;
    r.parent = parent;
    r.caption = caption;
    r.text = text;
    r.buttons = QMessageBox::Ok;
    NS_Utilities::showMessageBox(r);
}

} // namespace Session
} // namespace ServiceInternal
