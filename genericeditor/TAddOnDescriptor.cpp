#include "genericeditor/TAddOnDescriptor.h"

#include "interfaces/IGenericEditorPluginInterface.h"
#include "utilities/Utilities.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

TAddOnDescriptor::TAddOnDescriptor(const QDir &folder_, QLibrary *library_, IGenericEditorPluginInterface *addOn_)
    : library(library_), addOn(addOn_), folder(folder_)
{
}

QUuid TAddOnDescriptor::identifier() const
{
    std::lock_guard<std::mutex> lock(m_identifierMutex);
    return m_identifier;
}

void TAddOnDescriptor::setIdentifier(const QUuid &id)
{
    std::lock_guard<std::mutex> lock(m_identifierMutex);
    m_identifier = id;
}

TAddOnDescriptor::~TAddOnDescriptor()
{
    // The add-on goes before its library object.
    if (IGenericEditorPluginInterface *old = addOn) {
        addOn = nullptr;
        old->Release();
    }
    if (QLibrary *old = library) {
        library = nullptr;
        delete old; // leaves the library loaded
    }
}

TCompIMPInitialisePrivate::~TCompIMPInitialisePrivate()
{
    while (!m_descriptors.isEmpty())
        delete m_descriptors.takeLast();
}

namespace AddOnLoader {

int scan(const QDir &root, const QStringList &skip, TCompIMPInitialisePrivate &list)
{
    QDir folder(root.absolutePath(), QString(), QDir::Name | QDir::IgnoreCase, QDir::AllEntries);
    if (!folder.exists())
        return 0;
    QStringList files;
    NS_Utilities::enumDirectory(folder, files, true);
    QStringList own;
    for (const QString &file : skip)
        if (!file.isEmpty() && QFileInfo::exists(file))
            own.append(QFileInfo(file).canonicalFilePath());
    int tried = 0;
    for (const QString &path : files) {
        if (!path.endsWith(QLatin1String(".so"), Qt::CaseInsensitive))
            continue;
        if (own.contains(QFileInfo(path).canonicalFilePath()))
            continue;
        ++tried;
        auto *library = new QLibrary(path);
        KelvaFactoryFunction factory = nullptr;
        QString why;
        if (!library->load()) {
            why = library->errorString();
        } else {
            dlerror();
            factory = reinterpret_cast<KelvaFactoryFunction>(library->resolve(KELVA_FACTORY_SYMBOL));
            // QLibrary keeps no reason for a symbol it did not find: dlsym's own.
            if (!factory) {
                const char *error = dlerror();
                why = error ? QString::fromLocal8Bit(error) : QStringLiteral("no " KELVA_FACTORY_SYMBOL);
            }
        }
        if (!factory) {
            // A library of the bundle that does not load (a library it needs
            // is not found, the file is damaged) or has no factory leaves the
            // editor without its windows: the user must learn which file and
            // why, in the loader's own words.
            why = QStringLiteral("%1: %2").arg(path, why);
            qWarning("Editor component: add-on library not loaded: %s", qPrintable(why));
            list.loadFailures.append(why);
            delete library;
            continue;
        }
        // A factory that refuses has decided so itself.
        void *made = factory();
        if (!made) {
            delete library;
            continue;
        }
        QDir libraryFolder(path);
        libraryFolder.cdUp();
        list.append(new TAddOnDescriptor(libraryFolder, library, static_cast<IGenericEditorPluginInterface *>(made)));
    }
    return tried;
}

QString ownModuleFile()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&ownModuleFile), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

} // namespace AddOnLoader
