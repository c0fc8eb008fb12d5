// The component's IMPServices: total recall, its feature set, error texts
// and the component's images, for the host.
//
// The recall work is the service's; this object checks that a component and
// a service exist and forwards.
#pragma once

#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

#include <QString>

class CompIMPInitialise_KELVA;

class CompIMPServices_KELVA : public TComObject<IMPServices, &IID_IMPServices>
{
public:
    // outer: the component (not counted).
    explicit CompIMPServices_KELVA(CompIMPInitialise_KELVA *outer);

    KRESULT MPRecall(bool upload, IMPClientProgressHandler *handler, uint32_t featureMask) override;
    KRESULT MPTranslateErrorCode(KRESULT code, char16_t **text) override;
    KRESULT MPTerminateRecall() override;
    KRESULT MPImageURL(char16_t **offImage, char16_t **onImage) override;
    KRESULT MPRecallFeatureSet(uint32_t *features, char16_t **names, uint32_t *reserved, bool *flag,
                               uint32_t *preferred) override;

private:
    ~CompIMPServices_KELVA() override = default;
    // The "file:" URL of an image beside the bundle's Contents folder.
    QString imageUrl(const QString &fileName) const;
    void destroyFrame() override { delete this; }

    CompIMPInitialise_KELVA *m_component;
};
