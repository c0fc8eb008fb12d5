// The audition actions (editors 34 and 36): the transmit progress window
// sends what its action sends instead of the multi.
#pragma once

#include "addons/dialogs/DialogsIEditorExtensions.h"
#include "addons/dialogs/TransmittingDialog.h"

// One thing to send. GUI thread.
class ITransmitAction
{
public:
    virtual ~ITransmitAction() = default;
    // Ok when something was sent (progress follows); False when nothing was
    // sent (no session, or nothing to audition), so no progress will come.
    virtual int Transmit(IMemAPI *memory) = 0;
};

// Auditions the edit buffer, when it came from a stored voice.
class MonitorEditVoiceAction : public ITransmitAction
{
public:
    int Transmit(IMemAPI *memory) override;
};

// Auditions the stored voice the edit buffer came from.
class MonitorVoiceAction : public ITransmitAction
{
public:
    int Transmit(IMemAPI *memory) override;
};

class TransmitProgressIEditorExtensions : public DialogsIEditorExtensions<TransmittingDialog>
{
public:
    // Owns action.
    TransmitProgressIEditorExtensions(IGenericEditorPluginInterface *module, IClientServices *cs,
                                      ITransmitAction *action, QWidget *parent, const char *name);
    ~TransmitProgressIEditorExtensions() override;

    // Shows the progress of the action's sending; ends at once when it sent nothing.
    KRESULT EX_execute() override;
    int startTransmit() override;

private:
    ITransmitAction *m_action;
};
