// The document framework of an application: the dirty and saved flags, the
// document's name ("Untitled %1" until it has one), the registered file
// extensions with their filter texts, and the standard questions and file
// dialogs (save changes, save under, load, overwrite, error boxes). A derived
// class reads and writes the data through the pure hooks.
//
// Every question goes through the dialog seam (utilities/DialogSeam.h), so a
// test or a host can answer it. Saves go through QSaveFile: a failed or
// cancelled save leaves the old file as it was. A load reads the whole file
// and keeps a copy of the current document (written through
// DSL_saveViaStream) until the new one has loaded, so a failed load gives
// the old document back.
//
// Threads: the dialogs run on the GUI thread; the dirty flag may be read and set
// from any thread. Results: 0 success, KResult::Aborted (0x80000007) when
// the user cancelled, KResult::Fail (0x80000008) on failure.
#pragma once

#include "interfaces/KResult.h"
#include "utilities/utilities_global.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QDataStream;
class QFile;
class QVariant;
class QWidget;

namespace NS_Utilities {

class KELVA_UTILITIES_EXPORT TDocuSaveLoad
{
public:
    TDocuSaveLoad();
    virtual ~TDocuSaveLoad();

    TDocuSaveLoad(const TDocuSaveLoad &) = delete;
    TDocuSaveLoad &operator=(const TDocuSaveLoad &) = delete;

    // The largest file DSL_load reads: far above any document of the
    // editor, and a bound on what a stray file makes it allocate.
    static constexpr qint64 kMaxDocumentSize = 16 * 1024 * 1024;

    // The application's name: the fallback caption of error boxes.
    virtual QString DSL_moduleName() const = 0;
    // Starts a new, empty document.
    virtual void DSL_newSession() = 0;
    // Saves under the document's file, asking for one when it has none.
    virtual KRESULT DSL_save(QWidget *parent, int n);
    // Opens file read-only; Fail (after an error box) when it cannot.
    virtual KRESULT DSL_okToLoad(QWidget *parent, int n, QFile &file);
    // Asks to save changes, asks for a file and loads it.
    virtual KRESULT DSL_load(QWidget *parent, int n);
    // Saves under a file the user chooses.
    virtual KRESULT DSL_saveAs(QWidget *parent, int n);
    virtual bool DSL_documentDirty() const;
    virtual bool DSL_documentSaved() const;
    // Writes the document; 0 on success.
    virtual KRESULT DSL_saveViaStream(QDataStream &stream, int extensionIndex) = 0;
    // Reads a document; 0 on success. On failure the document may be left
    // partly read: the framework then puts the old one back.
    virtual KRESULT DSL_loadViaStream(QDataStream &stream, int extensionIndex) = 0;
    // Checks a stream before loading it; 0 accepts (the base accepts all).
    virtual KRESULT DSL_loadTest(QDataStream &stream, int extensionIndex);
    // Clears the document before a load.
    virtual void DSL_eraseCurrentDocument(int extensionIndex) = 0;
    // The document now lives in fileName: the derived class sets the name
    // and the flags.
    virtual void DSL_updateDocumentStatus(QString &fileName) = 0;
    virtual const char *DSL_hostAppName() const = 0;
    // The kind shown in captions; a null string in the base.
    virtual QString DSL_documentKind() const;

    // Asks whether to save a modified document: Yes saves (its result is
    // returned), No gives the changes up (clean, no file) and returns 0,
    // Cancel returns Aborted. An open popup that will not close: Aborted.
    KRESULT DSL_discardCurrentDocument(QWidget *parent, int n);
    void DSL_registerExtension(const QString &extension, const QString &description);
    void DSL_replaceExtension(int index, const QString &extension);
    QString DSL_defaultExt() const;
    // Cuts fileName's extension and appends the registered one the filter
    // names (the default one without a filter); its index.
    int DSL_appendExt(QString &fileName, const QString &selectedFilter) const;
    QString DSL_prompt() const;
    QString DSL_documentName();
    bool DSL_checkFileFormat(const float &version, const QVariant &header) const;
    bool DSL_checkFileFormat(const QString &kind, const QVariant &header) const;

    // The caption of widget's window (fallback without a widget), with
    // " - kind" when kind is not empty; kind alone when the caption is empty.
    static QString documentCaption(const QString &kind, QWidget *widget, const QString &fallback);

    // The document has unsaved changes. Other libraries set it directly;
    // DSL_documentDirty reads it. Any thread.
    void DSL_setDocumentDirty(bool dirty) { m_dirty = dirty; }

protected:
    // Named apart from the dirty(bool) slot a derived session object has, so
    // that neither hides the other.
    std::atomic<bool> m_dirty{false};
    bool m_saved = false;          // the document has a file
    QString m_name;                // the document's name
    QString m_documentText1;       // kept for the derived document
    QString m_documentText2;       // kept for the derived document
    QStringList m_extensions;      // each with its leading "."
    QStringList m_descriptions;    // filter text of the extension at the same position
    int m_untitledCounter = 1;

private:
    enum class Answer { NotAsked, Yes, No, Cancel };
    KRESULT discard(QWidget *parent, int n, Answer &answer);
    QWidget *widgetOrSelf(QWidget *parent);
    void critical(QWidget *parent, const QString &text);
};

} // namespace NS_Utilities

// A session object that derives from the framework lists it in Q_INTERFACES,
// so a cast by the name "NS_Utilities::TDocuSaveLoad" finds this side.
Q_DECLARE_INTERFACE(NS_Utilities::TDocuSaveLoad, "NS_Utilities::TDocuSaveLoad")
