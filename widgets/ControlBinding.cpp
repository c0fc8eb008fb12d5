/*
 * Deletes a server's items with it, finds the nearest cache-server ancestor of a widget, and
 * stores or shares items in a key map guarded by a mutex.
 */
#include "ControlBinding.h"

#include <QMutexLocker>

TCachedData::~TCachedData() = default;

TCacheServer::~TCacheServer()
{
    // Deletes every item, whatever its count.
    qDeleteAll(m_items);
}

TCacheServer *TCacheServer::FindCacheServer(QWidget *w, QString *caption)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto *server = dynamic_cast<TCacheServer *>(p)) {
            if (caption)
                *caption = p->windowTitle();
            return server;
        }
    }
    return nullptr;
}

TCachedData *TCacheServer::insert(const QString &key, TCachedData *item)
{
    if (!item)
        return nullptr;
    QMutexLocker lock(&m_mutex);
    auto it = m_items.find(key);
    // A different item under a held key is deleted and the held one is returned; inserting the
    // held item again only counts it again.
    if (it != m_items.end() && it.value() != item) {
        delete item;
        item = it.value();
    } else {
        item->m_key = key;
        m_items.insert(key, item);
    }
    ++item->m_refCount;
    return item;
}
