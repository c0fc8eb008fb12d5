/*
 * Builds the mixer page: sixteen strips placed side by side, their voice names lifted onto the
 * page, and the master strip at the right. EX_postInitialize binds everything to one memory API.
 * It numbers the strips' server channels, connects the strips and the master strip, and maps each
 * ready control's element, channel and param to its widget. It then subscribes openGuiWindow and
 * remoteControlFocus to the session. Those two slots either act on the mixer itself or pass the
 * request to the active window's page through handOver. handOver connects, emits once and
 * disconnects, so each request reaches exactly one receiver.
 */
#include "LayerIEditorExtensions.h"

#include "ChannelStrip.h"
#include "LayerAddOn.h"
#include "MasterStrip.h"
#include "MixerControls_p.h"

#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMemAPI.h"
#include "memapi/TMemProxy_KELVA.h"
#include "utilities/Utilities.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CRadioButton_KELVA.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMetaObject>

#include <functional>

LayerIEditorExtensions::LayerIEditorExtensions(LayerAddOn *addOn, IClientServices *services, QWidget *parent,
                                               const char *name, Qt::WindowFlags flags, int, const QString &, int)
    : QFrame(parent, flags), m_services(services), m_addOn(addOn)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // GP_create sizes the window from this fixed size.
    setFixedSize(841, 511);

    for (int i = 1; i <= kStrips; ++i) {
        auto *strip = new ChannelStripEx(this, "ChannelStrip");
        m_strips[i - 1] = strip;
        strip->setLayerNumber(i - 1);
        // Strip i starts at x = 6 + 46 * (i - 1): part 1 at 6, part 16 at 696, ending at 739,
        // which is left of the master strip at 744.
        strip->setGeometry(6 + 46 * (i - 1), 4, 43, 501);
        // Part 1 gets image 0, even parts image 1, and odd parts after the first image 2; for
        // example, part 2 gets 1 and part 3 gets 2.
        strip->ChannelVoiceBackGround->setCurrentImage(i == 1 ? 0 : (i % 2 == 0 ? 1 : 2));
        strip->ChPartNumber->setText(QApplication::translate("@default", "Part ") + QString::number(i));
        connect(strip, &ChannelStrip::openPartDetail, this, &LayerIEditorExtensions::openPartDetail);
        connect(strip, &ChannelStrip::openVoiceDialog, this, &LayerIEditorExtensions::openVoiceDialog);
    }
    // The 72-pixel names are wider than a strip: on the page itself, on two
    // staggered rows over the header pictures drawn for them, neighbours do
    // not overlap.
    for (int i = kStrips; i >= 1; --i) {
        // Reparenting adds each name to the end of the page's child list, after every strip, so
        // the names draw above the strips. The descending loop leaves lower-numbered parts' names
        // later in that list.
        CHotspotLabel_KELVA *name = m_strips[i - 1]->ChVoiceName;
        name->setParent(this);
        name->move(MixerControls::voiceNamePosition(i - 1));
        name->show();
    }

    // The master strip, 91 pixels wide from x 744, ends at 835 inside the 841-pixel page.
    m_master = new MasterStripEx(this, "MasterStrip");
    m_master->setGeometry(744, 78, 91, 428);
    connect(m_master, &MasterStrip::openMasterDetail, this, &LayerIEditorExtensions::openCommonDetail);

    auto *dummy = new COnOffButton_KELVA(this, "DummyButton");
    dummy->setObjectName(QStringLiteral("DummyButton"));
    dummy->setFocusPolicy(Qt::NoFocus);
    dummy->setNamedAddress(QString());
    dummy->hide();
}

LayerIEditorExtensions::~LayerIEditorExtensions()
{
    // The pointer is null once forgetAddOn has run, so a page that outlives its add-on makes no
    // call.
    if (m_addOn)
        m_addOn->windowGone(this);
}

KRESULT LayerIEditorExtensions::EX_module(IGenericEditorPluginInterface **out)
{
    if (!out || !m_addOn)
        return KResult::Fail;
    *out = m_addOn;
    return KResult::Ok;
}

// A depth-first walk finds every object whose class inherits className, subclasses included. With
// start 0 and step 1, the sixteen strips get channels 0 to 15 in creation order, matching their
// setLayerNumber values. When list is given, page is not read. A null api, or no match, assigns
// nothing.
void LayerIEditorExtensions::EX_postInitializeHelper(QObject *page, IMemAPI *api, const char *className,
                                                     short start, int step, QObjectList *list)
{
    if (!api)
        return;
    QObjectList found;
    if (!list) {
        if (!page)
            return;
        // Every descendant in creation order, depth first, as the strips
        // were made.
        std::function<void(QObject *)> collect = [&](QObject *object) {
            for (QObject *child : object->children()) {
                if (child->inherits(className))
                    found.append(child);
                collect(child);
            }
        };
        collect(page);
        if (found.isEmpty())
            return;
        list = &found;
    }
    int k = 0;
    for (QObject *object : std::as_const(*list))
        api->MAPI_assignServer(object, start + k++ * step);
}

KRESULT LayerIEditorExtensions::EX_postInitialize(IMemAPI *api)
{
    // Only a different api rebinds. A null api still clears and rebuilds the map and passes null
    // to every strip, but it skips the master strip.
    if (api == m_memapi)
        return KResult::Ok;
    m_memapi = api;
    EX_postInitializeHelper(this, api, "ChannelStrip", 0, 1, nullptr);
    for (ChannelStripEx *strip : m_strips)
        strip->connectMemAPI(api);
    if (m_master && api) {
        api->MAPI_assignServer(m_master, 0);
        m_master->setMemAPI(api);
        m_master->initComboBoxesFromMemAPI();
    }

    m_addresses.clear();
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Only controls that are memory proxies and already report ready enter the map.
        auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w);
        if (!proxy || !proxy->memAPIReady())
            continue;
        const IMemAPI::TSingleAddress_KELVA &a = proxy->m_address;
        // For example, element 2, channel 3, param 5 gives (2 << 16) + (3 << 8) + 5 = 131845. Keys
        // stay distinct only while channel and param are below 256. emplace keeps the first widget
        // found for a key.
        m_addresses.emplace(addressKey(a.element, a.channel, a.param), w);
    }

    if (api) {
        // The leading 2 and 1 are the same codes Qt's SIGNAL and SLOT macros prefix to signatures.
        api->MAPI_signalSlot("2openGuiWindow(int,int,int)", this, "1openGuiWindow(int,int,int)", true);
        api->MAPI_signalSlot("2remoteControlFocus(int,int,int)", this, "1remoteControlFocus(int,int,int)", true);
    }
    return KResult::Ok;
}

QWidget *LayerIEditorExtensions::findWidget(int element, int channel, int param) const
{
    const auto it = m_addresses.find(addressKey(element, channel, param));
    return it == m_addresses.end() ? nullptr : it->second;
}

void LayerIEditorExtensions::openEditor(const QUuid &addOn, int editorId)
{
    if (!m_services)
        return;
    QWidget *window = nullptr;
    m_services->CS_openEditor(addOn, editorId, &window, nullptr, true);
}

void LayerIEditorExtensions::openPartDetail(int layer)
{
    // Part index 0 opens part-detail editor 1, so editors 1 to 16 match parts 1 to 16.
    openEditor(AddOnIds::quuid(AddOnIds::PartDetailAddOn), layer + 1);
}

void LayerIEditorExtensions::openCommonDetail()
{
    openEditor(AddOnIds::quuid(AddOnIds::CommonDetailAddOn), 1);
}

void LayerIEditorExtensions::openVoiceDialog(int layer)
{
    // Part index 0 opens dialogs editor 17, and part 15 opens editor 32.
    openEditor(AddOnIds::quuid(AddOnIds::DialogsAddOn), layer + 17);
}

QWidget *LayerIEditorExtensions::activeReceiver() const
{
    if (!m_services)
        return nullptr;
    QWidget *active = nullptr;
    m_services->CS_activeWindow(&active);
    if (!active)
        return nullptr;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(active)) {
        const QObjectList children = area->viewport()->children();
        for (QObject *child : children)
            if (child->isWidgetType())
                return static_cast<QWidget *>(child);
        return nullptr;
    }
    return active;
}

template <typename Emit>
void LayerIEditorExtensions::handOver(QWidget *receiver, const char *signature, const char *signal, const char *slot,
                                      Emit emitOnce)
{
    // The receiver is skipped when it is null, when it is this page, or when it lacks the slot.
    // Without the final disconnect, later emits would also reach this receiver.
    if (!receiver || receiver == this || receiver->metaObject()->indexOfSlot(signature) < 0)
        return;
    if (!connect(this, signal, receiver, slot))
        return;
    emitOnce();
    disconnect(this, signal, receiver, slot);
}

void LayerIEditorExtensions::openGuiWindow(int window, int tab, int previous)
{
    // For window 3, previous -1 opens part-detail editor 3, while previous 5 opens editor 19. The
    // hand-over runs after any editor opens, so it goes to whichever window the services report as
    // active at that point. A hidden mixer returns before any hand-over.
    if (window >= 1 && window <= 16) {
        // A mixer that is not shown does not open part pages for the panel.
        QWidget *parent = parentWidget();
        if (!parent || !parent->isVisible())
            return;
        // A surface that changed windows closes the other part pages.
        openPartDetail(previous != -1 ? window + 15 : window - 1);
    } else if (window == 17) {
        openCommonDetail();
    } else {
        setFocus();
    }
    handOver(activeReceiver(), "guiWindowChanged(int,int,int)", SIGNAL(guiWindowChanged(int,int,int)),
             SLOT(guiWindowChanged(int,int,int)), [&] { emit guiWindowChanged(window, tab, previous); });
}

void LayerIEditorExtensions::remoteControlFocus(int element, int channel, int param)
{
    // When the mixer itself is active, a focused control already at the requested address stops
    // the request. Otherwise the mapped control, if one exists, takes the focus. When any other
    // window is active, the request goes to that window's page.
    if (!NS_Utilities::mainThreadRunning() || !m_services)
        return;
    QWidget *receiver = activeReceiver();
    if (receiver == this) {
        if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(focusWidget())) {
            const IMemAPI::TSingleAddress_KELVA &a = proxy->m_address;
            if (a.element == element && a.channel == channel && a.param == param)
                return;
        }
        if (QWidget *w = findWidget(element, channel, param))
            w->setFocus();
        return;
    }
    handOver(receiver, "remoteFocusChanged(int,int,int)", SIGNAL(remoteFocusChanged(int,int,int)),
             SLOT(remoteFocusChanged(int,int,int)), [&] { emit remoteFocusChanged(element, channel, param); });
}
