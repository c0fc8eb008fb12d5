/*
 * Loads the editor component's plug-in library, or registers a factory function given directly,
 * then creates one component instance and connects it to the host's client, output and event
 * queue. It shows the component's property page inside a host widget, and saves or loads the
 * component's state in project files through IPersistStream. The calls must come in order: load or
 * useFactory, then create, then connect. The page and the project calls need the created
 * component. shutdown undoes the work in reverse: page, queue, disconnect, release. The destructor
 * runs it before releasing the three host objects made in the constructor.
 */
#include "host/ComponentHost.h"

#include "host/HostClient.h"
#include "host/HostEventQueue.h"
#include "host/HostOutput.h"
#include "host/HostPorts.h"
#include "host/ProjectStream.h"
#include "interfaces/EditorBundle.h"
#include "platform/KCFPlugIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <cstdlib>

namespace {

// The factory the host registers the component's under: its class identifier.
const K_GUID kComponentClass(0x5D3471DE, 0x393D, 0x5F48, 0xB9, 0xF4, 0x5B, 0x2E, 0x1B, 0xEB, 0x37, 0x37);

KCF::UUID uuidOf(const K_GUID &id)
{
    return KCF::UUIDCreateFromUUIDBytes(id.bytes);
}

// Eight zero-padded hex digits, so 1 becomes "0x00000001".
QString resultText(KRESULT r)
{
    return QStringLiteral("0x%1").arg(quint32(r), 8, 16, QLatin1Char('0'));
}

// The component's IPersistStream, a reference the caller releases; null
// when it keeps no state, with the query's result in *result and the
// reason in *error.
IPersistStream *persistStreamOf(IKUnknown *component, KRESULT *result, QString *error)
{
    void *out = nullptr;
    *result = component->QueryInterface(IID_IPersistStream(), &out);
    if (*result != KResult::Ok || !out) {
        *error = QStringLiteral("The editor keeps no state for projects.");
        return nullptr;
    }
    return static_cast<IPersistStream *>(out);
}

} // namespace

ComponentHost::ComponentHost(HostPorts &ports)
    : m_client(new HostClient(ports)), m_output(new HostOutput(ports)), m_queue(new HostEventQueue)
{
}

ComponentHost::~ComponentHost()
{
    shutdown();
    m_queue->Release();
    m_output->Release();
    m_client->Release();
}

QString ComponentHost::defaultBundlePath()
{
    return bundlePathBeside(QCoreApplication::applicationDirPath());
}

QString ComponentHost::bundlePathBeside(const QString &programFolder)
{
    // cleanPath folds the "..", so "/opt/app/bin" becomes "/opt/app/lib/kelva21/" plus the bundle
    // folder name.
    return QDir::cleanPath(programFolder + QStringLiteral("/../lib/kelva21/") + QLatin1String(kEditorBundleFolderName));
}

QString ComponentHost::componentLibrary(const QString &bundlePath)
{
    return bundlePath + QStringLiteral("/Contents/Linux/libkelva21_genericeditor.so");
}

bool ComponentHost::load(const QString &bundlePath, QString *error)
{
    const QString library = componentLibrary(bundlePath);
    // Checked first, so a missing file gets its own message instead of the loader's reason.
    if (!QFileInfo::exists(library)) {
        *error = QStringLiteral("The editor component is missing: %1 does not exist.").arg(library);
        return false;
    }
    const KCF::UUID factory = uuidOf(kComponentClass);
    const KCF::UUID type = uuidOf(IID_IMPInitialise());
    QString why;
    if (!KCF::PlugInLoadFactory(library, "MacLoaderFactory", &factory, &type, &why)) {
        *error = QStringLiteral("The editor component %1 cannot be loaded: %2").arg(library, why);
        return false;
    }
    // The same factory makes the component's property page.
    const KCF::UUID pageType = uuidOf(IID_IPropertyPage());
    KCF::PlugInRegisterPlugInType(&factory, &pageType);
    return true;
}

// An alternative to load for a factory already in the process. All three registrations must
// succeed. Evaluation stops at the first failure and leaves earlier registrations in place.
bool ComponentHost::useFactory(void *(*factory)(void *, const void *), QString *error)
{
    const KCF::UUID id = uuidOf(kComponentClass);
    const KCF::UUID type = uuidOf(IID_IMPInitialise());
    const KCF::UUID pageType = uuidOf(IID_IPropertyPage());
    if (!KCF::PlugInRegisterFactoryFunction(&id, reinterpret_cast<KCF::PlugInFactoryFunction>(factory))
        || !KCF::PlugInRegisterPlugInType(&id, &type) || !KCF::PlugInRegisterPlugInType(&id, &pageType)) {
        *error = QStringLiteral("The editor component's factory cannot be registered.");
        return false;
    }
    return true;
}

bool ComponentHost::create(QString *error)
{
    // A second call keeps the existing instance.
    if (m_component)
        return true;
    const KCF::UUID factory = uuidOf(kComponentClass);
    const KCF::UUID type = uuidOf(IID_IMPInitialise());
    m_component = static_cast<IMPInitialise *>(KCF::PlugInInstanceCreate(nullptr, &factory, &type));
    if (!m_component) {
        *error = QStringLiteral("The editor component's factory made no editor.");
        return false;
    }
    return true;
}

KRESULT ComponentHost::connect()
{
    if (!m_component)
        return KResult::Unexpected;
    uint32_t flags = 0;
    // The flags returned by the connection are not used.
    m_connectResult = m_component->MPConnect(m_client->unknown(), m_output, 0, 0, &flags);
    m_connected = true; // the client is held even when the connection failed
    if (m_connectResult == KResult::Ok) {
        void *out = nullptr;
        // The event queue starts only after a successful connection, and only when the component
        // offers IMPEventFilter. The reference obtained here is released right after start.
        if (m_component->QueryInterface(IID_IMPEventFilter(), &out) == KResult::Ok && out) {
            auto *filter = static_cast<IMPEventFilter *>(out);
            m_queue->start(filter);
            filter->Release();
        }
    }
    return m_connectResult;
}

bool ComponentHost::showPage(QWidget *parent, QString *error)
{
    if (!m_component || !parent) {
        *error = QStringLiteral("There is no editor to show.");
        return false;
    }
    // There is only one page. A second call neither resizes nor re-activates it.
    if (m_page)
        return true;
    // The component names its pages; the factory that made it makes them.
    void *out = nullptr;
    // Zero-initialised, so a failed query leaves no elements and a null array, and freeing null
    // does nothing. Only whether any page is named matters; the page ids themselves are not used.
    tagCAUUID pages{};
    if (m_component->QueryInterface(IID_ISpecifyPropertyPages(), &out) == KResult::Ok && out) {
        auto *specify = static_cast<ISpecifyPropertyPages *>(out);
        specify->GetPages(&pages);
        specify->Release();
    }
    const bool offered = pages.cElems > 0;
    std::free(pages.pElems);
    const KCF::UUID factory = uuidOf(kComponentClass);
    const KCF::UUID pageType = uuidOf(IID_IPropertyPage());
    m_page = offered ? static_cast<IPropertyPage *>(KCF::PlugInInstanceCreate(nullptr, &factory, &pageType)) : nullptr;
    if (!m_page) {
        *error = QStringLiteral("The editor offers no page to show.");
        return false;
    }
    IKUnknown *objects[1] = {m_component};
    // The page is bound to the component, then activated over the parent's whole area.
    m_page->SetObjects(1, objects);
    const tagRECT rect{0, 0, parent->width(), parent->height()};
    m_page->Activate(parent->winId(), &rect, false);
    m_page->Show(1);
    return true;
}

void ComponentHost::resizePage(const QSize &size)
{
    if (!m_page)
        return;
    const tagRECT rect{0, 0, size.width(), size.height()};
    // The origin stays at 0,0; only the size follows the host widget.
    m_page->Move(&rect);
}

void ComponentHost::removePage()
{
    if (!m_page)
        return;
    m_page->Deactivate();
    m_page->Release();
    m_page = nullptr;
}

// A second call finds no page and no component, and only stops the queue again.
void ComponentHost::shutdown()
{
    removePage();
    m_queue->stop();
    if (!m_component)
        return;
    // MPDisconnect follows any connect call, even a failed one, because the connection holds the
    // client either way.
    if (m_connected)
        m_component->MPDisconnect();
    m_connected = false;
    m_component->Release();
    m_component = nullptr;
}

KRESULT ComponentHost::saveProject(const QString &path, QString *error)
{
    if (!m_component)
        return KResult::Unexpected;
    KRESULT r = KResult::Ok;
    IPersistStream *persist = persistStreamOf(m_component, &r, error);
    if (!persist)
        return r;
    auto *stream = new ProjectStream;
    // With true, the component clears its dirty state on success, as IPersistStream's Save
    // defines.
    r = persist->Save(stream, true);
    // The bytes are taken before the stream is released.
    const QByteArray state = stream->written();
    stream->Release();
    persist->Release();
    if (KResult::failed(r)) {
        *error = r == KResult::NotImplemented
                     ? QStringLiteral("The editor does not save its state into projects yet; %1 is left as it was.")
                           .arg(path)
                     : QStringLiteral("The editor could not save its state (%1); %2 is left as it was.")
                           .arg(resultText(r), path);
        return r;
    }
    // The file is written only after a successful Save, so a failure leaves it untouched, as the
    // messages say.
    if (!ProjectStream::saveFile(path, kComponentClass, state, error))
        return KResult::Fail;
    return KResult::Ok;
}

KRESULT ComponentHost::loadProject(const QString &path, QString *error)
{
    if (!m_component)
        return KResult::Unexpected;
    QByteArray state;
    // Reads the file and checks it against the component's class before the frame test.
    if (!ProjectStream::loadFile(path, kComponentClass, &state, error))
        return KResult::Fail;
    // A frame that does not hold together is told with its byte before the
    // editor sees the state.
    const QString fault = ProjectStream::sessionFault(state);
    if (!fault.isEmpty()) {
        *error = QStringLiteral("%1: %2").arg(path, fault);
        return KResult::Fail;
    }
    KRESULT r = KResult::Ok;
    IPersistStream *persist = persistStreamOf(m_component, &r, error);
    if (!persist)
        return r;
    auto *stream = new ProjectStream(state);
    r = persist->Load(stream);
    stream->Release();
    persist->Release();
    if (KResult::failed(r)) {
        // The editor says no more than its result; the frame was sound, so
        // the fault lies inside the data it holds.
        const int first = ProjectStream::kStateOffset + (state.startsWith("VKLS") ? 12 : 0);
        const int last = ProjectStream::kStateOffset + int(state.size()) - 1;
        *error = r == KResult::NotImplemented
                     ? QStringLiteral("The editor does not read its state from projects yet.")
                     : QStringLiteral("The editor could not read its state from %1 (%2): bytes %3 to %4 are "
                                      "framed soundly, but the data in them is damaged or of a kind this "
                                      "editor does not read.")
                           .arg(path, resultText(r))
                           .arg(first)
                           .arg(last);
    }
    return r;
}
