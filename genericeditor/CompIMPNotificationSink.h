// The component's IMPNotificationSink, advised to the host client's
// connection point by MPConnect. A ports-changed notice makes every proxy
// re-read the host's port lists and select its ports again, on the GUI
// thread; every other notice goes to the service.
#pragma once

#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

#include <QObject>

class CompIMPInitialise_KELVA;

class CompIMPNotificationSink : public TComObject<IMPNotificationSink, &IID_IMPNotificationSink>
{
public:
    // outer: the component (not counted).
    explicit CompIMPNotificationSink(CompIMPInitialise_KELVA *outer);

    // Host thread. Ports changed: on the GUI thread the answer of
    // doPortsChanged; elsewhere False at once and the work is carried to
    // the GUI thread. Other notices: the service's answer, False without one.
    KRESULT MPNotify(const tagMPMSG &message) override;

    // GUI thread. Every proxy re-reads its port lists and selects the ports
    // it had again; Ok when a proxy was handled, False when there is none.
    KRESULT doPortsChanged();
    // GUI thread: the posted callback of a ports-changed notice.
    static void doPortsChanged_bridge(QObject *wrapper);

private:
    ~CompIMPNotificationSink() override = default;
    void destroyFrame() override { delete this; }

    CompIMPInitialise_KELVA *m_component;
};

// Carries a COM object to the GUI thread inside a posted event, holding a
// reference on it until the wrapper is deleted there.
template <class T>
class TObjWrapper : public QObject
{
public:
    explicit TObjWrapper(T *object) : m_object(object) { m_object->AddRef(); }
    ~TObjWrapper() override { m_object->Release(); }
    T *object() const { return m_object; }

private:
    T *m_object;
};
