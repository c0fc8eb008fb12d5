// The add-on contract: what the editor component and every add-on library meet
// through. Each add-on library exports one C function, kelva_factory, that
// returns a new add-on object; every editor window an add-on creates carries
// IEditorExtensions (itself or as the first child of its scroll area's viewport).
//
// The vtable layouts are part of the contract: the slot orders below are fixed.
// No reference counting crosses the contract except the add-on object's own:
// IMemAPI*, IClientServices* handed in and IEditorExtensions*,
// IGenericEditorPluginInterface* handed out are neither added to nor released.
// None of these interfaces has a virtual destructor.
//
// The optional KRESULT* error argument: when it is not null the add-on writes
// Ok or Fail through it. The component always passes null.
//
// Threads: GP_initialize and GP_uiEvent may come on a host thread under the
// component's mutex; everything else is called on the GUI thread only.
#pragma once

#include "IKUnknown.h"
#include "IUnknownIID.h"
#include "KResult.h"
#include "utilities/KGuid.h"

#include <cstdint>

class IMemAPI;
class IClientServices;
class IEditorExtensions;
class QVariant;
class QWidget;
class TGP_Information;

// The exported entry symbol of every add-on library (plain C name).
#define KELVA_FACTORY_SYMBOL "kelva_factory"
// Returns a new add-on object (count 1, owned by the caller) as its
// IGenericEditorPluginInterface*, or null.
typedef void *(*KelvaFactoryFunction)();

class IGenericEditorPluginInterfaceBase : public IKUnknown
{
public:
    // Host or GUI thread, once. Binds the add-on to the memory API and the
    // client services (neither counted); the result is not looked at.
    virtual KRESULT GP_initialize(IMemAPI *memory, IClientServices *services) = 0;
    // Never called by the component; the result is the add-on's own.
    virtual KRESULT GP_terminate() = 0;
    // Host or GUI thread. A user-interface event (0 menus built, 1 page removed,
    // 2 saved windows reopened); the result is not looked at.
    virtual KRESULT GP_uiEvent(unsigned int code) = 0;
    // GUI thread. Number n of editor ids (1..n). Cannot fail.
    virtual int GP_editorCount(KRESULT *error) = 0;
    // GUI thread. A new record for the editor id (give it back through
    // GP_releaseInformation of the add-on that made it), or null for an unknown id.
    virtual TGP_Information *GP_inforamtion(int editorId, KRESULT *error) = 0;
    // GUI thread. As GP_inforamtion, the record as the add-on stores it.
    virtual TGP_Information *GP_rawInformation(int editorId, KRESULT *error) = 0;
    // GUI thread. Frees a record this add-on returned; Fail for a null record.
    virtual KRESULT GP_releaseInformation(TGP_Information *record) = 0;
    // GUI thread. A new editor widget for the sub id, owned by the caller from
    // then on; null for an action that runs without a window, or on failure.
    virtual QWidget *GP_create(int subId, KRESULT *error) = 0;
    // GUI thread. The IEditorExtensions of a window this add-on created (not
    // counted; lives as long as the window), or null.
    virtual IEditorExtensions *GP_extension(QWidget *window, KRESULT *error) = 0;
    // GUI thread. Shows the selection value in the window; the result is not looked at.
    virtual KRESULT GP_selectSubId(QWidget *window, int selectValue) = 0;

protected:
    ~IGenericEditorPluginInterfaceBase() = default;
};

// 6E5CB24E-A0BB-400D-9B75-042334A0C76A, compared as these 16 raw bytes.
constexpr uint8_t kIID_IGenericEditorPluginInterface_bytes[16] = {
    0x6E, 0x5C, 0xB2, 0x4E, 0xA0, 0xBB, 0x40, 0x0D,
    0x9B, 0x75, 0x04, 0x23, 0x34, 0xA0, 0xC7, 0x6A};

inline K_GUID IID_IGenericEditorPluginInterface()
{
    return K_GUID::fromBytes(kIID_IGenericEditorPluginInterface_bytes);
}

class IGenericEditorPluginInterface : public IGenericEditorPluginInterfaceBase
{
public:
    // Host or GUI thread. Default: the add-on takes no user-interface events (NotImplemented).
    KRESULT GP_uiEvent(unsigned int) override { return KResult::NotImplemented; }
    // GUI thread. Default: the record GP_inforamtion gives for the same arguments.
    TGP_Information *GP_rawInformation(int editorId, KRESULT *error) override
    {
        return GP_inforamtion(editorId, error);
    }
    // GUI thread. Default: no selection to show (NotImplemented).
    KRESULT GP_selectSubId(QWidget *, int) override { return KResult::NotImplemented; }

protected:
    ~IGenericEditorPluginInterface() = default;
};

class IPersistPrivateData
{
public:
    // GUI thread. Fills *state (the caller's) with the window's private state;
    // the result is not looked at.
    virtual KRESULT ppd_save(QVariant *state) = 0;
    // GUI thread. Restores a state ppd_save produced (the caller's); the result
    // is not looked at.
    virtual KRESULT ppd_load(const QVariant *state) = 0;

protected:
    ~IPersistPrivateData() = default;
};

class IEditorExtensionsBase_KELVA : public IPersistPrivateData
{
public:
    // GUI thread. Binds a new window to the memory API (not counted); the result
    // is not looked at.
    virtual KRESULT EX_postInitialize(IMemAPI *memory) = 0;
    // GUI thread. Runs the editor as a one-shot action; the result is not looked at.
    virtual KRESULT EX_execute() = 0;
    // GUI thread. *out receives the add-on that created the window (not counted);
    // Fail for a null out or when no add-on is known.
    virtual KRESULT EX_module(IGenericEditorPluginInterface **out) = 0;

protected:
    ~IEditorExtensionsBase_KELVA() = default;
};

class IEditorExtensions : public IEditorExtensionsBase_KELVA
{
public:
    // GUI thread. Default: the window is no action (NotImplemented).
    KRESULT EX_execute() override { return KResult::NotImplemented; }

protected:
    ~IEditorExtensions() = default;
};
