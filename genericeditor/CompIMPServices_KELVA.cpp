/*
 * Implements the host's services interface by forwarding recall requests to the component's memory
 * service. Each call pins the service with its own reference through ServiceUse, so a teardown on
 * another thread cannot release the service during the call. Error texts and image URLs are built
 * from the component alone.
 */
#include "genericeditor/CompIMPServices_KELVA.h"
#include "genericeditor/ComponentLog_p.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "interfaces/IMemAPI.h"
#include "utilities/ComSupport.h"

#include <QUrl>

namespace {

// The component's service for one call. The host may let the component go
// on another thread meanwhile; the reference keeps the service until the
// call has left it.
class ServiceUse
{
public:
    // acquireMemAPI gives null before the first connection or once the teardown has let the
    // service go; get() is then null and the destructor releases nothing.
    explicit ServiceUse(CompIMPInitialise_KELVA *component)
        : m_service(component ? component->acquireMemAPI() : nullptr)
    {
    }
    ~ServiceUse()
    {
        if (m_service)
            m_service->Release();
    }
    // A copy would release the one reference twice.
    ServiceUse(const ServiceUse &) = delete;
    ServiceUse &operator=(const ServiceUse &) = delete;
    IMemAPI *get() const { return m_service; }

private:
    IMemAPI *m_service;
};

} // namespace

CompIMPServices_KELVA::CompIMPServices_KELVA(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer), m_component(outer)
{
}

KRESULT CompIMPServices_KELVA::MPRecall(bool upload, IMPClientProgressHandler *handler, uint32_t featureMask)
{
    const ServiceUse service(m_component);
    if (!service.get())
        return ComponentLog::failed("MPRecall", KResult::Unexpected, "the editor is not connected to a memory service");
    // Any negative result is logged as a failure; the result is returned unchanged either way.
    const KRESULT r = service.get()->MAPI_totalRecall(nullptr, upload, featureMask, handler, nullptr);
    if (r < 0)
        ComponentLog::failed("MPRecall", r, upload ? "the memory service did not start the upload"
                                                   : "the memory service did not start the download");
    return r;
}

KRESULT CompIMPServices_KELVA::MPTranslateErrorCode(KRESULT code, char16_t **text)
{
    // Without an out-pointer or a component the answer is Unexpected. Otherwise the text is the
    // code in signed decimal, for example -1 becomes "-1", allocated by CreateOLEText for the
    // host.
    if (!text || !m_component)
        return KResult::Unexpected;
    *text = CreateOLEText(QString::number(code));
    return KResult::Ok;
}

KRESULT CompIMPServices_KELVA::MPTerminateRecall()
{
    if (!m_component)
        return KResult::Unexpected;
    const ServiceUse service(m_component);
    if (service.get())
        service.get()->MAPI_cancelRecall();
    // Aborted whenever a component exists, whether or not a service was there to cancel.
    return KResult::Aborted;
}

QString CompIMPServices_KELVA::imageUrl(const QString &fileName) const
{
    // Resolved against the folder that holds the Resources folder, as a
    // relative reference replaces the base's last component.
    const QUrl base = QUrl::fromLocalFile(m_component ? m_component->moduleLocation() : QString());
    return base.resolved(QUrl(fileName)).toString();
}

KRESULT CompIMPServices_KELVA::MPImageURL(char16_t **offImage, char16_t **onImage)
{
    // A null out-pointer is skipped, and Ok is returned in every case.
    if (offImage)
        *offImage = CreateOLEText(imageUrl(QStringLiteral("image_off.png")));
    if (onImage)
        *onImage = CreateOLEText(imageUrl(QStringLiteral("image_on.png")));
    return KResult::Ok;
}

KRESULT CompIMPServices_KELVA::MPRecallFeatureSet(uint32_t *features, char16_t **names, uint32_t *reserved,
                                                  bool *flag, uint32_t *preferred)
{
    const ServiceUse use(m_component);
    IMemAPI *service = use.get();
    if (service) {
        const KRESULT r = service->MAPI_recallFeatureSet(features, names, reserved, flag, preferred);
        if (r >= 0)
            return r;
    }
    // Reached without a service or when the service's answer is negative: a fixed single-feature
    // set is reported instead, so the host still gets Ok.
    if (names)
        *names = CreateOLEText(QStringLiteral("All;Current"));
    if (reserved)
        *reserved = 0;
    if (features)
        *features = 1;
    // True only when there is a service and bit 0 of its online value is clear.
    if (flag)
        *flag = service && !(service->MAPI_online() & 1);
    if (preferred)
        *preferred = 0;
    return KResult::Ok;
}
