/*
 * Two send actions that audition a voice through the session, and the editor extension that owns
 * one and shows its progress. Each action reads the edit buffer's bank and voice from the session,
 * and returns False without sending when there is no session or the edit buffer has no stored
 * source.
 */
#include "addons/dialogs/TransmitProgressIEditorExtensions.h"

#include "interfaces/IZantorVoiceData.h"

namespace {
IZantorVoiceData *voiceDataOf(IMemAPI *memory)
{
    QObject *session = memory ? memory->MAPI_qself() : nullptr;
    return session ? qobject_cast<IZantorVoiceData *>(session) : nullptr;
}
} // namespace

int MonitorEditVoiceAction::Transmit(IMemAPI *memory)
{
    IZantorVoiceData *data = voiceDataOf(memory);
    if (!data)
        return KResult::False;
    short bank = 0, voice = 0;
    bool noSource = false;
    // Fills bank, voice and noSource through its reference arguments.
    data->getEditBufferVoice(bank, voice, noSource);
    if (noSource)
        return KResult::False;
    data->monitorEditBuffVoice(bank, voice);
    return KResult::Ok;
}

int MonitorVoiceAction::Transmit(IMemAPI *memory)
{
    IZantorVoiceData *data = voiceDataOf(memory);
    if (!data)
        return KResult::False;
    short bank = 0, voice = 0;
    bool noSource = false;
    data->getEditBufferVoice(bank, voice, noSource);
    // No stored voice behind the edit buffer: nothing to send, no progress.
    if (noSource)
        return KResult::False;
    data->monitorVoice(bank, voice);
    return KResult::Ok;
}

TransmitProgressIEditorExtensions::TransmitProgressIEditorExtensions(IGenericEditorPluginInterface *module,
                                                                     IClientServices *cs, ITransmitAction *action,
                                                                     QWidget *parent, const char *name)
    : DialogsIEditorExtensions<TransmittingDialog>(module, cs, parent, name), m_action(action)
{
}

TransmitProgressIEditorExtensions::~TransmitProgressIEditorExtensions()
{
    // The action was handed over at construction and is deleted here.
    delete m_action;
}

KRESULT TransmitProgressIEditorExtensions::EX_execute()
{
    transmit();
    return KResult::Ok;
}

int TransmitProgressIEditorExtensions::startTransmit()
{
    // Without an action nothing is sent and False is returned.
    return m_action ? m_action->Transmit(memapi()) : KResult::False;
}
