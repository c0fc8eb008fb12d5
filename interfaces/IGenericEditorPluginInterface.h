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
//
// The descriptor records an add-on describes its editors with (TGP_Information,
// filled from Menu and MenuEntry) are declared at the end; their bodies are
// inline, so every library carries its own copy.
#pragma once

#include "IKUnknown.h"
#include "IUnknownIID.h"
#include "KResult.h"
#include "interfaces/KGuid.h"

#include <QKeySequence>
#include <QString>
#include <QUuid>

#include <cstdint>

class IMemAPI;
class IClientServices;
class IEditorExtensions;
class QVariant;
class QWidget;
class TGP_Information;
class IGenericEditorPluginInterface;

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

// ===========================================================================
// Descriptor records.

// Deletes what p points to and leaves p null; the pointer is nulled first, so
// a second call (or a destructor after a release) deletes nothing twice.
template <class T>
inline void safe_delete1(T *&p)
{
    if (p) {
        T *old = p;
        p = nullptr;
        delete old;
    }
}

// Bits of TGP_Information::flags.
namespace TGP_Flags {
constexpr uint8_t Reuse = 0x01;         // an open window of the key is brought up again
constexpr uint8_t Separator = 0x02;     // a separator before the menu item (not at a popup's top)
constexpr uint8_t Action = 0x08;        // a one-shot command: executed, then deleted
constexpr uint8_t Quiet = 0x10;         // opened without the memory lock and the busy cursor
constexpr uint8_t ReturnWidget = 0x20;  // with Action: a caller asking for the widget gets it unexecuted
constexpr uint8_t DefaultEditor = 0x40; // opened with the default editors
constexpr uint8_t ToolWindow = 0x80;    // a new window becomes a tool window
} // namespace TGP_Flags

// Bits of TGP_Information::flags2.
namespace TGP_Flags2 {
constexpr uint8_t Keep = 0x01;          // closing only hides the window; it stays registered
constexpr uint8_t CloseSiblings = 0x02; // the add-on's other editor windows close first
} // namespace TGP_Flags2

// One editor id as an add-on describes it. Made with new by the add-on in
// GP_inforamtion / GP_rawInformation, read by the component and handed back at
// once to GP_releaseInformation of the add-on that made it (or of creator).
// The record owns title, accelerator and menuPath.
class TGP_Information
{
public:
    TGP_Information() = default;
    ~TGP_Information()
    {
        safe_delete1(title);
        safe_delete1(accelerator);
        safe_delete1(menuPath);
    }
    TGP_Information(const TGP_Information &) = delete;
    TGP_Information &operator=(const TGP_Information &) = delete;

    QUuid addOnId;                                  // the add-on offering the editor
    IGenericEditorPluginInterface *creator = nullptr; // not null: does the opening instead (not counted)
    int32_t selectValue = 0;                        // for GP_selectSubId; 0: the editor id & 0x3FFF
    QString *title = nullptr;                       // display name; the component does not use it
    QKeySequence *accelerator = nullptr;            // menu shortcut, null: none
    QString *menuPath = nullptr;                    // popup titles and item text joined by "[/]"; null: no item
    uint16_t menuGroup = 2100;                      // first sort key of the item
    uint16_t itemPosition = 2100;                   // second sort key of the item
    uint8_t flags = TGP_Flags::Reuse;
    uint8_t flags2 = 0;
    char name[10] = {0};                            // control name, zero-terminated; empty: none
    int32_t controlId = 0;
    int32_t subId = 0;                              // 1 or more names the window; below 1: the editor id & 0x3FFF
    int32_t menuId = -1;                            // given to every popup on the item's path
    int32_t itemId = -1;                            // the menu item's id
};

// A popup of the menus an add-on builds its entries from.
struct Menu
{
    Menu(const QString &title_, int group_, int id_) : title(title_), group(group_), id(id_) {}
    Menu(const Menu &other) = default;

    QString title;
    int32_t group;
    int32_t id;
};

// One menu entry: its popup, position, command id, name, text and shortcut
// (in QKeySequence text form, "Ctrl+N").
struct MenuEntry
{
    MenuEntry(const Menu &menu_, int position_, int commandId_, const QString &name_, const QString &text_,
              const QString &accelerator_)
        : menu(menu_), position(position_), commandId(commandId_), name(name_), text(text_),
          accelerator(accelerator_)
    {
    }

    Menu menu;
    int32_t position;
    int32_t commandId;
    QString name;
    QString text;
    QString accelerator;
};
