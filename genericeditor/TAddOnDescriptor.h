// The add-ons the component found in its bundle: one descriptor per library
// whose kelva_factory gave an add-on, kept in the order the scan met them.
// Every walk over the add-ons (initialisation, user-interface events, menus,
// opening editors) follows that order; the list releases them in reverse.
//
// Add-on code is never unloaded: a descriptor releases its add-on but leaves
// the library mapped (QLibrary does not unload when it is deleted), because
// posted events, deferred deletes or a modal loop of the add-on may still be
// on their way when the component goes. The same holds for a library whose
// factory was tried and refused.
//
// Threads: the scan runs on the thread that makes the component; the list is
// changed only there and by the teardown on the GUI thread, under the
// component mutex, so it may be walked without a lock while the component
// lives (the client services do, as add-ons may call them under the memory
// lock, which comes after the component mutex).
#pragma once

#include <QDir>
#include <QList>
#include <QStringList>
#include <QString>
#include <QUuid>

#include <mutex>

class IGenericEditorPluginInterface;
class QLibrary;

class TAddOnDescriptor
{
public:
    // library: owned (may be null for an add-on made in the process);
    // addOn: the factory's reference, owned.
    TAddOnDescriptor(const QDir &folder, QLibrary *library, IGenericEditorPluginInterface *addOn);
    // Releases the add-on, then forgets the library object without unloading it.
    ~TAddOnDescriptor();
    TAddOnDescriptor(const TAddOnDescriptor &) = delete;
    TAddOnDescriptor &operator=(const TAddOnDescriptor &) = delete;

    // Any thread. All zero until the first menu construction copies the
    // add-on's identifier from its records.
    QUuid identifier() const;
    // GUI thread (menu construction).
    void setIdentifier(const QUuid &id);

    QLibrary *library;
    IGenericEditorPluginInterface *addOn;
    // The folder that holds the library file.
    QDir folder;

private:
    // A leaf lock: add-ons ask for the identifier from any thread, possibly
    // under the memory lock, so the component mutex cannot guard it.
    mutable std::mutex m_identifierMutex;
    QUuid m_identifier;
};

// The component's add-on list.
class TCompIMPInitialisePrivate
{
public:
    TCompIMPInitialisePrivate() = default;
    // Deletes the descriptors, the last found first.
    ~TCompIMPInitialisePrivate();
    TCompIMPInitialisePrivate(const TCompIMPInitialisePrivate &) = delete;
    TCompIMPInitialisePrivate &operator=(const TCompIMPInitialisePrivate &) = delete;

    // Takes ownership.
    void append(TAddOnDescriptor *descriptor) { m_descriptors.append(descriptor); }
    int count() const { return int(m_descriptors.size()); }
    TAddOnDescriptor *at(int i) const { return m_descriptors.value(i); }
    const QList<TAddOnDescriptor *> &descriptors() const { return m_descriptors; }

    // Set once every add-on was given GP_initialize with a memory API.
    bool initialised = false;
    // The libraries the scan could not load or that have no factory, one
    // "<file>: <the loader's reason>" each, in the order the scan met them.
    QStringList loadFailures;

private:
    QList<TAddOnDescriptor *> m_descriptors;
};

namespace AddOnLoader {

// Scan-thread. Tries every file below root (sub-folders depth-first, names
// sorted without regard to case, symbolic links neither listed nor followed)
// whose name ends in ".so" in any case, except the files in skip (the
// component's own library), and appends a descriptor for each one whose
// kelva_factory returns an add-on. A library that does not load or lacks
// the symbol is skipped and reported: on standard error (qWarning) and in
// list.loadFailures, with the file and the loader's reason. One whose factory
// refuses is skipped. Returns the number of libraries tried.
int scan(const QDir &root, const QStringList &skip, TCompIMPInitialisePrivate &list);

// The canonical path of the library file (or program) that holds this code.
QString ownModuleFile();

} // namespace AddOnLoader
