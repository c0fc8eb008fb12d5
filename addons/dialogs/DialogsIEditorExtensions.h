// The dialog adapters: the dialogs of this add-on are plain modal QDialogs
// that ask a virtual memapi() for the parameter memory; the component opens
// only windows that are also IEditorExtensions. DialogsIEditorExtensions<T>
// wraps a dialog class T into such a window.
//
// What every dialog class T of the add-on provides:
//     T(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
//       Qt::WindowFlags f = {});
//     virtual IMemAPI *memapi() const { return nullptr; }   // the adapter answers
//     virtual int execute();         // runs modally, then deleteLater() if still alive
//     void languageChange();         // sets every text
// PresetReceiveDialog also declares `virtual void setupDialog() {}`, which the
// adapter overrides to open the setup dialog (editor 5).
//
// How the session object's reports reach a dialog. MAPI_signalSlot and
// MAPI_slotSignal make automatic connections, and every dialog lives on the
// GUI thread; that is the connection type of every dialog of this add-on:
// a report emitted on the GUI thread runs the dialog's slot at once, a report
// emitted on the bulk engine's thread is queued to the GUI thread. Nothing
// is ever connected blocking-queued, and no slot waits for the GUI thread:
// the thread that emits may hold the memory lock, and the GUI thread may be
// asking for that lock at the same moment. A queued report is never lost.
// A dialog may coalesce progress (an atomic "progress pending" flag that drops
// intermediate values while one is still waiting in the GUI queue); a
// completion or an error is always posted, never dropped and never waited for.
// A slot that may run off the GUI thread does no widget work there: it posts
// (TMarshallEvent_KELVA or a queued invokeMethod) and returns.
//
// Closing while busy. The component, when it is torn down with a modal dialog
// still running, asks that dialog to go (TModalDialogObserver_KELVA). A dialog
// that refuses closeEvent() while a transfer runs declares
//     public slots: void abortForTeardown();
// which stops its transfer (cancelBulkReceive / stopBulkRequest of the
// session) and ends the dialog with QDialog::done(QDialog::Rejected),
// whatever it is doing. The component calls that slot, found by name, in
// place of reject(); dialogs without it are rejected as before.
#pragma once

#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IMemAPI.h"

#include <QRect>
#include <QVariant>
#include <QWidget>

namespace DialogsAdapter {
// Title bar and system menu, no minimise or maximise button.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
constexpr int kSetupEditor = 5;
} // namespace DialogsAdapter

template <class T>
class DialogsIEditorExtensions : public T, public IEditorExtensions
{
public:
    // GUI thread. parent: the editor's main window; name: the object name or null.
    DialogsIEditorExtensions(IGenericEditorPluginInterface *module, IClientServices *cs, QWidget *parent,
                             const char *name)
        : T(parent, name, true, DialogsAdapter::kDialogFlags), m_module(module), m_cs(cs)
    {
    }

    // The memory this dialog works on: null until EX_postInitialize.
    IMemAPI *memapi() const override { return m_memapi; }

    // Dialog windows keep no private state.
    KRESULT ppd_save(QVariant *) override { return KResult::Ok; }
    KRESULT ppd_load(const QVariant *) override { return KResult::Ok; }

    KRESULT EX_postInitialize(IMemAPI *memory) override
    {
        if (memapi() != memory)
            m_memapi = memory;
        return KResult::Ok;
    }
    // Runs the dialog modally; it deletes itself afterwards.
    KRESULT EX_execute() override
    {
        T::execute();
        return KResult::Ok;
    }
    KRESULT EX_module(IGenericEditorPluginInterface **out) override
    {
        if (!out)
            return KResult::Fail;
        *out = m_module;
        return m_module ? KResult::Ok : KResult::Fail;
    }

    // The dialogs' "Setup" buttons open the setup dialog; nothing without
    // client services. It overrides the hook of the dialogs that have one
    // (PresetReceiveDialog) and is a new function for the others, so it can
    // carry no `override`, and clang would call that inconsistent in those
    // instantiations alone.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    virtual void setupDialog()
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    {
        if (!m_cs)
            return;
        QWidget *window = nullptr;
        m_cs->CS_openEditor(AddOnIds::quuid(AddOnIds::DialogsAddOn), DialogsAdapter::kSetupEditor, &window,
                            nullptr, true);
    }

    IClientServices *clientServices() const { return m_cs; }

private:
    IMemAPI *m_memapi = nullptr;
    IGenericEditorPluginInterface *m_module;
    IClientServices *m_cs;
};
