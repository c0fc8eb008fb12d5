/*
 * Carries the shared save and load flow of a document; a derived class supplies the stream writer,
 * reader, eraser and test. This code keeps the dirty and saved flags, asks whether to keep
 * changes, and runs the file dialogs and extension handling. It saves through QSaveFile, limits
 * the size of a loaded file, and restores the previous document when a load fails. Every stream
 * here is set to the Qt 3.3 layout. Messages and dialogs pass through showMessageBox and
 * showFileDialog, so an installed handler can answer them.
 */
#include "utilities/TDocuSaveLoad.h"

#include "utilities/DialogSeam.h"
#include "utilities/Utilities.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace NS_Utilities {

namespace {

// The translation context is fixed, so every text here is looked up under one context whatever the
// derived class is.
QString tr(const char *text)
{
    return QCoreApplication::translate("NS_Utilities::TDocuSaveLoad", text);
}

void prepare(QDataStream &stream)
{
    // The documents' byte layout is that of a Qt 3 data stream.
    stream.setVersion(QDataStream::Qt_3_3);
}

} // namespace

TDocuSaveLoad::TDocuSaveLoad() = default;
TDocuSaveLoad::~TDocuSaveLoad() = default;

bool TDocuSaveLoad::DSL_documentDirty() const { return m_dirty.load(); }
bool TDocuSaveLoad::DSL_documentSaved() const { return m_saved; }
KRESULT TDocuSaveLoad::DSL_loadTest(QDataStream &, int) { return KResult::Ok; }
QString TDocuSaveLoad::DSL_documentKind() const { return QString(); }

QWidget *TDocuSaveLoad::widgetOrSelf(QWidget *parent)
{
    // Without a parent, the document itself becomes the dialogs' parent when the derived object is
    // also a widget; otherwise the parent is null.
    return parent ? parent : dynamic_cast<QWidget *>(this);
}

void TDocuSaveLoad::critical(QWidget *parent, const QString &text)
{
    MessageBoxRequest r;
    r.kind = MessageBoxRequest::Critical;
    r.parent = parent;
    r.caption = documentCaption(DSL_documentKind(), parent, DSL_moduleName());
    r.text = text;
    showMessageBox(r);
}

// Combines the window title with the kind: title "Mixer" and kind "Patch" give "Mixer - Patch". An
// empty title gives the kind alone, and an empty kind gives the title alone. Without a widget,
// fallback stands in for the title.
QString TDocuSaveLoad::documentCaption(const QString &kind, QWidget *widget, const QString &fallback)
{
    const QString caption = widget ? widget->window()->windowTitle() : fallback;
    if (caption.isEmpty())
        return kind;
    if (kind.isEmpty())
        return caption;
    return caption + QStringLiteral(" - %1").arg(kind);
}

QString TDocuSaveLoad::DSL_documentName()
{
    // A name is made only while none is set; m_untitledCounter goes up with each one, so later
    // untitled names get other numbers.
    if (m_name.isEmpty())
        m_name = tr("Untitled %1").arg(m_untitledCounter++);
    return m_name;
}

void TDocuSaveLoad::DSL_registerExtension(const QString &extension, const QString &description)
{
    // The two lists grow together, so one index picks an extension and its description.
    m_extensions.append(extension);
    m_descriptions.append(description);
}

void TDocuSaveLoad::DSL_replaceExtension(int index, const QString &extension)
{
    // An index out of range is ignored, and the description is left unchanged.
    if (index >= 0 && index < m_extensions.size())
        m_extensions[index] = extension;
}

QString TDocuSaveLoad::DSL_defaultExt() const
{
    return m_extensions.isEmpty() ? QString() : m_extensions.first();
}

int TDocuSaveLoad::DSL_appendExt(QString &fileName, const QString &selectedFilter) const
{
    // Strips the last extension only when its dot comes after the last slash, so "a.b/x" stays
    // whole.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot > fileName.lastIndexOf(QLatin1Char('/')))
        fileName.truncate(dot);
    if (!selectedFilter.isNull()) {
        for (int i = 0; i < m_extensions.size(); ++i) {
            // The first registered extension found inside the chosen filter wins, ignoring case.
            // With ".sng" and ".wav" registered and filter "Wave( *.wav)", "a/x.old" becomes
            // "a/x.wav" and 1 is returned.
            if (selectedFilter.contains(m_extensions.at(i), Qt::CaseInsensitive)) {
                fileName += m_extensions.at(i);
                return i;
            }
        }
    }
    // A null filter, or one that holds no extension, appends the default extension and returns 0,
    // the same index as the first extension.
    fileName += DSL_defaultExt();
    return 0;
}

QString TDocuSaveLoad::DSL_prompt() const
{
    QStringList filters;
    for (int i = 0; i < m_extensions.size(); ++i)
        filters.append(m_descriptions.value(i) + QStringLiteral("( *") + m_extensions.at(i) + QStringLiteral(")"));
    return filters.join(QStringLiteral(";;"));
}

bool TDocuSaveLoad::DSL_checkFileFormat(const float &version, const QVariant &header) const
{
    // The header is text split at ';' and needs at least four fields: field 1 holds the version
    // and field 3 the kind.
    const QStringList fields = header.toString().split(QLatin1Char(';'));
    if (fields.size() < 4)
        return false;
    bool ok = false;
    const double stored = fields.at(1).toDouble(&ok);
    // Only integer parts are compared: 2.5 accepts a stored "2.9" but not "3.0", and an unreadable
    // field rejects the header.
    return ok && std::trunc(double(version)) == std::trunc(stored);
}

bool TDocuSaveLoad::DSL_checkFileFormat(const QString &kind, const QVariant &header) const
{
    const QStringList fields = header.toString().split(QLatin1Char(';'));
    return fields.size() >= 4 && fields.at(3) == kind;
}

KRESULT TDocuSaveLoad::DSL_discardCurrentDocument(QWidget *parent, int n)
{
    Answer answer = Answer::NotAsked;
    return discard(parent, n, answer);
}

KRESULT TDocuSaveLoad::discard(QWidget *parent, int, Answer &answer)
{
    answer = Answer::NotAsked;
    // A false answer from cancelPopupWidgets aborts before any question is asked.
    if (!cancelPopupWidgets())
        return KResult::Aborted;
    parent = widgetOrSelf(parent);
    // A clean document is given up without asking.
    if (!m_dirty.load())
        return KResult::Ok;
    MessageBoxRequest r;
    r.kind = MessageBoxRequest::Question;
    r.parent = parent;
    r.caption = documentCaption(DSL_documentKind(), parent, tr("Save Changes..."));
    r.text = tr("Save changes to ") + DSL_documentName() + QStringLiteral("?");
    r.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    r.defaultButton = QMessageBox::Yes;
    r.escapeButton = QMessageBox::Cancel;
    switch (showMessageBox(r)) {
    case QMessageBox::Yes:
        answer = Answer::Yes;
        // Saves in the main format; that result, Aborted included, becomes the result of the
        // discard.
        return DSL_save(parent, 0);
    case QMessageBox::No:
        answer = Answer::No;
        // Answering No clears both flags so the document counts as dismissed; DSL_load puts them
        // back if no new document replaces it.
        m_saved = false;
        m_dirty = false;
        return KResult::Ok;
    // Cancel, the escape button and any other answer abort.
    default:
        answer = Answer::Cancel;
        return KResult::Aborted;
    }
}

KRESULT TDocuSaveLoad::DSL_saveAs(QWidget *parent, int n)
{
    const bool wasSaved = m_saved;
    // Clearing m_saved makes DSL_save ask for a file even for a saved document.
    m_saved = false;
    const KRESULT result = DSL_save(parent, n);
    // Choosing no file keeps the document where it was.
    if (result == KResult::Aborted)
        m_saved = wasSaved;
    return result;
}

KRESULT TDocuSaveLoad::DSL_save(QWidget *parent, int)
{
    parent = widgetOrSelf(parent);
    QString fileName = DSL_documentName();
    QString filter;
    // A saved document is written again under its current name without a dialog; otherwise the
    // user picks the name.
    if (!m_saved) {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Save;
        request.caption = tr("Choose a filename to save under");
        request.startName = fileName;
        request.filter = DSL_prompt();
        const QString chosen = showFileDialog(request, &filter);
        if (chosen.isEmpty())
            return KResult::Aborted;
        fileName = chosen;
        // The extension is fixed here already, so the existence check below looks at the file that
        // will really be written.
        DSL_appendExt(fileName, filter);
        if (QFileInfo::exists(fileName)) {
            MessageBoxRequest r;
            r.kind = MessageBoxRequest::Question;
            r.parent = parent;
            r.caption = documentCaption(DSL_documentKind(), parent, tr("Overwrite File?"));
            r.text = tr("A file called %1 already exists. Do you want to overwrite it?").arg(fileName);
            r.buttons = QMessageBox::Yes | QMessageBox::No;
            r.defaultButton = QMessageBox::Yes;
            r.escapeButton = QMessageBox::No;
            // Not overwriting is the user's choice, not a failure. The file
            // itself is replaced only once the new one is complete.
            if (showMessageBox(r) != QMessageBox::Yes)
                return KResult::Aborted;
        }
    }
    if (fileName.isEmpty())
        return KResult::Fail;
    // A second pass strips and re-adds the same extension, so it changes nothing. When no dialog
    // ran, filter stays null, and the default extension with index 0 is used.
    const int extensionIndex = DSL_appendExt(fileName, filter);

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        critical(parent, tr("Could not open '%1' for writing: %2").arg(fileName, file.errorString()));
        return KResult::Fail;
    }
    QDataStream stream(&file);
    prepare(stream);
    KRESULT result = DSL_saveViaStream(stream, extensionIndex);
    // A writer that reports Ok can still leave the stream in error, for instance when the disk
    // fills; that counts as a failure.
    if (result == KResult::Ok && stream.status() != QDataStream::Ok)
        result = KResult::Fail;
    if (result == KResult::Ok) {
        if (!file.commit()) {
            critical(parent, tr("Document \"%1\" not saved.").arg(fileName) + QLatin1Char('\n') + file.errorString());
            result = KResult::Fail;
        }
    } else {
        file.cancelWriting();
    }
    // Mac type and creator codes have no counterpart here.

    if (result != KResult::Ok) {
        // After any failure the document stays dirty and unsaved, so the next save asks for a file
        // again.
        m_dirty = true;
        m_saved = false;
    } else if (extensionIndex == 0) {
        // Saving in another format does not move the document.
        DSL_updateDocumentStatus(fileName);
    }
    return result;
}

KRESULT TDocuSaveLoad::DSL_okToLoad(QWidget *parent, int, QFile &file)
{
    // On failure the file's error text is shown in a critical message and Fail is returned.
    if (file.open(QIODevice::ReadOnly))
        return KResult::Ok;
    critical(parent, tr("Could not open '%1' for reading: %2").arg(file.fileName(), file.errorString()));
    return KResult::Fail;
}

KRESULT TDocuSaveLoad::DSL_load(QWidget *parent, int n)
{
    parent = widgetOrSelf(parent);
    // The flags are kept before discard may clear them, so keepOld can restore them.
    const bool wasDirty = m_dirty.load();
    const bool wasSaved = m_saved;
    Answer answer = Answer::NotAsked;
    const KRESULT discarded = discard(parent, n, answer);
    if (discarded != KResult::Ok)
        return discarded;
    // Until the new document is in, the old one stays what it was: giving up
    // its changes ("No") only counts once another document replaced it.
    auto keepOld = [&] {
        if (answer == Answer::No) {
            m_dirty = wasDirty;
            m_saved = wasSaved;
        }
    };

    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.caption = tr("Choose a document to load");
    request.filter = DSL_prompt();
    QString filter;
    QString fileName = showFileDialog(request, &filter);
    if (fileName.isEmpty()) {
        keepOld();
        return KResult::Aborted;
    }
    // The index of the chosen filter's extension goes to the test, the erase and the reader, so
    // each can handle the format it names.
    const int extensionIndex = DSL_appendExt(fileName, filter);

    QFile file(fileName);
    const KRESULT ok = DSL_okToLoad(parent, n, file);
    if (KResult::failed(ok)) {
        keepOld();
        return ok;
    }
    // Bounded before anything is read; a file that grows meanwhile is cut
    // one byte past the bound and refused the same way.
    if (file.size() > kMaxDocumentSize) {
        critical(parent, tr("Could not open '%1' for reading: %2")
                             .arg(fileName,
                                  tr("the file holds %1 bytes, more than a document may (%2)")
                                      .arg(file.size())
                                      .arg(kMaxDocumentSize)));
        file.close();
        keepOld();
        return KResult::Fail;
    }
    QByteArray data;
    // Reads in 64 KiB chunks until end of file, or until the data passes the limit, which the
    // check below then refuses.
    while (data.size() <= kMaxDocumentSize) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed || data.size() > kMaxDocumentSize) {
        critical(parent, tr("Could not open '%1' for reading: %2")
                             .arg(fileName, readFailed ? file.errorString()
                                                       : tr("the file grew past %1 bytes while it was read")
                                                             .arg(kMaxDocumentSize)));
        keepOld();
        return KResult::Fail;
    }
    {
        // The test reads its own stream over the data, so the real load below starts again from
        // the first byte; the default test accepts everything.
        QDataStream test(data);
        prepare(test);
        if (DSL_loadTest(test, extensionIndex) != KResult::Ok) {
            critical(parent, tr("Different Kinds of Data!"));
            keepOld();
            return KResult::Fail;
        }
    }

    // The current document, to put back should the new one fail to load.
    QByteArray snapshot;
    bool haveSnapshot = false;
    {
        QBuffer buffer(&snapshot);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        prepare(out);
        // The snapshot is written in the main format, index 0, and only counts when both the
        // writer and the stream succeeded.
        haveSnapshot = DSL_saveViaStream(out, 0) == KResult::Ok && out.status() == QDataStream::Ok;
    }

    // The current document is erased before reading; from here on, a failure relies on the
    // snapshot.
    DSL_eraseCurrentDocument(extensionIndex);
    // Lets pending non-input events, such as repaints after the erase, run without user input
    // reaching the document while it is being replaced.
    if (mainThreadRunning())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QDataStream in(data);
    prepare(in);
    KRESULT result = DSL_loadViaStream(in, extensionIndex);
    if (result != KResult::Ok) {
        if (haveSnapshot) {
            DSL_eraseCurrentDocument(0);
            QDataStream back(snapshot);
            prepare(back);
            // On a successful restore the old flags return, but the load's error is still the
            // result.
            if (DSL_loadViaStream(back, 0) == KResult::Ok) {
                m_dirty = wasDirty;
                m_saved = wasSaved;
                return result;
            }
        }
        // Without a usable snapshot, or when restoring it fails too, the document is marked dirty
        // and unsaved.
        m_saved = false;
        m_dirty = true;
        return result;
    }
    // Only a document loaded in the main format takes on the file's name and status.
    if (extensionIndex == 0)
        DSL_updateDocumentStatus(fileName);
    return result;
}

} // namespace NS_Utilities
