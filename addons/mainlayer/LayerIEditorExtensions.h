// The part mixer page: sixteen channel strips and the master strip on one
// fixed frame, bound to the multi's parts and common settings. It also
// routes the session object's remote window and focus requests to the page
// of the active window: the mixer is the one page that always exists (a
// default editor whose window only hides), so the requests reach the pages
// through it.
//
// GUI thread only.
#pragma once

#include "interfaces/IGenericEditorPluginInterface.h"

#include <QFrame>

#include <map>

class ChannelStripEx;
class IClientServices;
class IMemAPI;
class LayerAddOn;
class MasterStripEx;

class LayerIEditorExtensions : public QFrame, public IEditorExtensions
{
    Q_OBJECT
public:
    static constexpr int kStrips = 16;

    // The last three arguments are not used.
    LayerIEditorExtensions(LayerAddOn *addOn, IClientServices *services, QWidget *parent, const char *name,
                           Qt::WindowFlags flags, int, const QString &, int);
    ~LayerIEditorExtensions() override;

    // IEditorExtensions. No page state goes with the window.
    KRESULT ppd_save(QVariant *) override { return KResult::Ok; }
    KRESULT ppd_load(const QVariant *) override { return KResult::Ok; }
    // Binds the page once; binding again with the same memory API does nothing.
    KRESULT EX_postInitialize(IMemAPI *api) override;
    KRESULT EX_module(IGenericEditorPluginInterface **out) override;

    IMemAPI *memapi() const { return m_memapi; }
    // The control bound to the parameter, or null.
    QWidget *findWidget(int element, int channel, int param) const;
    // The address map's key of a parameter.
    static int addressKey(int element, int channel, int param)
    {
        return (element << 16) + (channel << 8) + param;
    }
    const std::map<int, QWidget *> &addressMap() const { return m_addresses; }

    ChannelStripEx *strip(int index) const { return index >= 0 && index < kStrips ? m_strips[index] : nullptr; }
    MasterStripEx *masterStrip() const { return m_master; }
    // The add-on is going before its window: the page no longer tells it.
    void forgetAddOn() { m_addOn = nullptr; }

    // Gives each object of className below page the server channel
    // start + k * step, k counting from 0 in creation order; list, when
    // given, names the objects instead.
    static void EX_postInitializeHelper(QObject *page, IMemAPI *api, const char *className, short start, int step,
                                        QObjectList *list);

public slots:
    void openPartDetail(int layer);
    void openCommonDetail();
    void openVoiceDialog(int layer);
    // A window request of the remote surface: window 1 to 16 a part, 17 the
    // common page, anything else the mixer; tab the sub-page; previous the
    // window shown before, or -1.
    void openGuiWindow(int window, int tab, int previous);
    // A focus request of the remote surface: the control of the parameter
    // last edited on the panel.
    void remoteControlFocus(int element, int channel, int param);

signals:
    void guiWindowChanged(int, int, int);
    void remoteFocusChanged(int, int, int);

private:
    void openEditor(const QUuid &addOn, int editorId);
    // The page of the workspace's active window (the first child of its
    // viewport), the window itself when it has no viewport, or null.
    QWidget *activeReceiver() const;
    // Connects this page's signal to the receiver's slot of the same
    // signature, emits it once and disconnects; nothing when the receiver
    // has no such slot.
    template <typename Emit>
    void handOver(QWidget *receiver, const char *signature, const char *signal, const char *slot, Emit emitOnce);

    ChannelStripEx *m_strips[kStrips] = {};
    MasterStripEx *m_master = nullptr;
    IMemAPI *m_memapi = nullptr;
    IClientServices *m_services = nullptr;
    LayerAddOn *m_addOn = nullptr;
    std::map<int, QWidget *> m_addresses;
};
