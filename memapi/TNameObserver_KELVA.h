// Edits a name stored four characters to a parameter word (first character in
// the most significant byte, Latin-1): one word for a short name, four for a
// long one, in params base param ... base param + word count - 1.
#pragma once

#include "memapi/TMemProxy_KELVA.h"
#include "memapi/memapi_global.h"

#include <QObject>
#include <QString>

#include <atomic>

class KELVA_MEMAPI_EXPORT TNameObserver_KELVA : public QObject, public TMemProxy_KELVA
{
    Q_OBJECT
public:
    // firstByte / 4 is the first word, endByte / 4 the word count.
    TNameObserver_KELVA(QObject *parent, const QString &namedAddress, unsigned char firstByte,
                        unsigned char endByte);
    ~TNameObserver_KELVA() override;

    // GUI thread. Makes an observer (child of the line edit) for a long (16
    // characters) or short (4) name and wires it to the line edit; null
    // without a line edit. It still has to be bound to a server channel.
    static TNameObserver_KELVA *CreateAndConnect(QObject *lineEdit, const QString &namedAddress, bool longName);

    // GUI thread.
    void connectMemAPI() override;
    void disconnectMemAPI() override;

    unsigned char wordCount() const { return m_wordCount; }

public slots:
    // Any thread: every operation counts as a change; the emit step runs
    // later on the GUI thread.
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setLongName(const QString &text);
    void setShortName(const QString &text);
    void setShortNameFromParent();
    void setLongNameFromParent();
    // GUI thread. Stores and writes the name (padded with spaces), then emits.
    void setName(bool shortName, const QString &text);
    QString getName() { return m_name; }
    void reloadValues();

signals:
    void nameChange(bool bShortName, const QString &v);
    void nameChange(const QString &);

private:
    static void emitStep(QObject *target);
    void postEmitStep();
    void reload();
    // GUI thread. Reads the name from the memory; true when it changed.
    bool readName();

    unsigned char m_firstWord;
    unsigned char m_wordCount;
    std::atomic<int32_t> m_pendingEmit{0};
    QString m_name;
};
