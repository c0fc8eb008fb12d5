/*
 * Keeps a line edit and a name held in consecutive parameter words in step. Notifications reach
 * process on any thread, which only raises m_pendingEmit and posts one emitStep to the GUI thread
 * through CAppServer::MS(). emitStep then clears the counter, rereads every word with readName and
 * emits both nameChange signals. setName goes the other way: it packs the text into the words
 * under the memory lock with notifications suspended, then emits directly. Notifications arrive
 * only after connectMemAPI has registered the word keys.
 */
#include "TNameObserver_KELVA.h"

#include "MemAPITask_KELVA.h"
#include "MemoryLock.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "utilities/Utilities.h"

#include <QCoreApplication>
#include <QLineEdit>

// Words are four bytes, so the byte bounds divide by 4: a short name (endByte 4) gives one word, a
// long one (endByte 16) four.
TNameObserver_KELVA::TNameObserver_KELVA(QObject *parent, const QString &namedAddress, unsigned char firstByte,
                                         unsigned char endByte)
    : QObject(parent), m_firstWord(firstByte / 4), m_wordCount(endByte / 4)
{
    setNamedAddress(namedAddress);
}

TNameObserver_KELVA::~TNameObserver_KELVA()
{
    detachFromMemory();
}

TNameObserver_KELVA *TNameObserver_KELVA::CreateAndConnect(QObject *lineEdit, const QString &namedAddress,
                                                           bool longName)
{
    if (!lineEdit)
        return nullptr;
    // The line edit becomes the parent, which the FromParent slots use to find the text.
    auto *observer = new TNameObserver_KELVA(lineEdit, namedAddress, 0, longName ? 16 : 4);
    // Prefix 1 marks a slot and 2 a signal, as Qt's SLOT and SIGNAL macros produce; each signal is
    // looked up first so that a widget without it is simply not wired.
    const char *fromParent = longName ? "1setLongNameFromParent()" : "1setShortNameFromParent()";
    // acceptEdit and abortEdit exist on the in-place editors only.
    const QMetaObject *meta = lineEdit->metaObject();
    if (meta->indexOfSignal("returnPressed()") >= 0)
        QObject::connect(lineEdit, "2returnPressed()", observer, fromParent);
    if (meta->indexOfSignal("acceptEdit()") >= 0)
        QObject::connect(lineEdit, "2acceptEdit()", observer, fromParent);
    if (meta->indexOfSignal("abortEdit()") >= 0)
        QObject::connect(lineEdit, "2abortEdit()", observer, "1reloadValues()");
    if (meta->indexOfSlot("setText(QString)") >= 0)
        QObject::connect(observer, "2nameChange(QString)", lineEdit, "1setText(QString)");
    return observer;
}

void TNameObserver_KELVA::connectMemAPI()
{
    if (!memAPIReady() || !m_memAPI || !m_connected)
        return;
    // One observer key per word, for params base + m_firstWord up to base + m_wordCount - 1; an
    // address without a key of its own registers nothing.
    for (int w = m_firstWord; w < m_wordCount; ++w) {
        uint32_t key = 0;
        if (observerKey(m_address.param + w, m_address.channel, key))
            m_memAPI->MAPI_registerObserver(this, key, nullptr);
    }
    // reload posts only on a changed text; the extra postEmitStep gives the widget the current
    // text anyway, and the pending counter folds both into one emit step.
    reload();
    postEmitStep();
}

void TNameObserver_KELVA::disconnectMemAPI()
{
    if (memAPIReady() && m_connected && m_memAPI) {
        for (int w = m_firstWord; w < m_wordCount; ++w) {
            uint32_t key = 0;
            if (observerKey(m_address.param + w, m_address.channel, key))
                m_memAPI->MAPI_unregisterObserver(this, key);
        }
    }
    m_connected = false;
}

void TNameObserver_KELVA::postEmitStep()
{
    // fetch_add returns the old count, so only the first call since the last emit step posts an
    // event; later calls just raise the count. Without the dispatcher the count drops back to 0 so
    // a later call can post.
    if (m_pendingEmit.fetch_add(1) != 0)
        return;
    if (QObject *dispatcher = CAppServer::MS())
        QCoreApplication::postEvent(dispatcher, new TMarshallEvent_KELVA(this, &TNameObserver_KELVA::emitStep));
    else
        m_pendingEmit = 0;
}

void TNameObserver_KELVA::emitStep(QObject *target)
{
    auto *self = qobject_cast<TNameObserver_KELVA *>(target);
    if (!self || self->m_pendingEmit.load() < 1)
        return;
    // Cleared before the read: a change that lands during or after it posts
    // the next step. The text read here is emitted by this step, so the read
    // posts nothing itself.
    self->m_pendingEmit = 0;
    self->readName();
    emit self->nameChange(self->m_wordCount < 2, self->m_name);
    emit self->nameChange(self->m_name);
}

void TNameObserver_KELVA::process(const Q_UINT8 *, int, Q_UINT32 extra)
{
    // Only notifications (extra 0) and reloadValues count; the refresh after binding (1) and copy
    // or paste calls are ignored.
    if (extra != 0)
        return;
    if (memAPIReady() && m_memAPI)
        postEmitStep();
}

void TNameObserver_KELVA::reload()
{
    if (readName())
        postEmitStep();
}

bool TNameObserver_KELVA::readName()
{
    // Always reads from word 0. A zero byte ends only the current word, so words 0x41420000 and
    // 0x43000000 give "ABC".
    if (!NS_Utilities::mainThreadRunning() || !m_memAPI || !memAPIReady())
        return false;
    QString text;
    for (int w = 0; w < m_wordCount; ++w) {
        const uint32_t word = uint32_t(
            m_memAPI->MAPI_getIndParam(m_address.element, short(m_address.param + w), m_address.channel, false, nullptr));
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = char((word >> shift) & 0xFF);
            if (c == 0)
                break;
            text += QChar::fromLatin1(c);
        }
    }
    if (text == m_name)
        return false;
    m_name = text;
    return true;
}

void TNameObserver_KELVA::setName(bool shortName, const QString &text)
{
    if (shortName && m_wordCount != 1)
        return;
    if (text == m_name)
        return;
    m_name = text;
    if (m_memAPI && memAPIReady()) {
        IMemAPI *api = m_memAPI;
        MemoryLock lock(api);
        api->MAPI_suspendNotifications(true);
        // Four characters per word, first in the high byte; past the text come spaces, and
        // characters above 255 become 0. Example: short name "Hi" is bytes 0x48 0x69 0x20 0x20,
        // word 0x48692020.
        const int words = shortName ? 1 : 4;
        for (int k = 0; k < words; ++k) {
            uint32_t value = 0;
            for (int i = 4 * k; i < 4 * k + 4; ++i) {
                uint32_t c = 32;
                if (i < text.size())
                    c = text.at(i).unicode() < 256 ? text.at(i).unicode() : 0;
                value = (value << 8) | c;
            }
            api->MAPI_setIndParam(m_address.element, short(m_address.param + k), m_address.channel, int(value),
                                  api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
        }
        api->MAPI_suspendNotifications(false);
        MemAPITask_KELVA *task = api->MAPI_memApiTaskObject(nullptr);
        if (task && api->MAPI_blocked() != KResult::Ok)
            task->alertProxy(m_address.element, m_address.param, m_address.channel);
    }
    // Emitted even when unbound, since m_name already holds the new text; the memory lock has been
    // released by now.
    emit nameChange(shortName, m_name);
    emit nameChange(m_name);
}

void TNameObserver_KELVA::setShortName(const QString &text) { setName(true, text); }

void TNameObserver_KELVA::setLongName(const QString &text) { setName(false, text); }

void TNameObserver_KELVA::setShortNameFromParent()
{
    if (auto *edit = qobject_cast<QLineEdit *>(parent())) {
        setName(true, edit->text());
        edit->clearFocus();
    }
}

void TNameObserver_KELVA::setLongNameFromParent()
{
    if (auto *edit = qobject_cast<QLineEdit *>(parent())) {
        setName(false, edit->text());
        edit->clearFocus();
    }
}

// Goes through process so the emit step rereads and re-emits even an unchanged name, which
// restores the text after an aborted edit.
void TNameObserver_KELVA::reloadValues() { process(nullptr, 0, 0); }
