// The object frame every add-on of the editor shares: the reference count,
// the optional outer object, the two identifiers it answers, the records it
// hands out and takes back. Header only: each add-on library compiles its own
// copy, as the component loads them as unrelated modules.
//
// An add-on derives from AddOnFrame and implements the rest of
// IGenericEditorPluginInterface; kelva_factory makes it with new (count 1).
#pragma once

#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IUnknownIID.h"
#include "utilities/ComSupport.h"
#include "interfaces/GuidConversion.h"

#include <QApplication>
#include <QKeySequence>
#include <QString>

#include <cstdint>

class AddOnFrame : public IGenericEditorPluginInterface
{
public:
    // outer: the aggregating object the three counting operations go to, or
    // null (the factory never aggregates). The factory identifier is kept for
    // what the object tells of itself; no instance is registered with the
    // platform's plug-in services (nothing here ever asks for one).
    explicit AddOnFrame(IKUnknown *outer = nullptr, const K_GUID &factoryId = IID_IUnknown())
        : m_outer(outer), m_factoryId(factoryId)
    {
    }
    AddOnFrame(const AddOnFrame &) = delete;
    AddOnFrame &operator=(const AddOnFrame &) = delete;

    // Any thread. Forwarded to the outer object when there is one.
    KRESULT QueryInterface(K_GUID iid, void **out) override
    {
        if (m_outer)
            return m_outer->QueryInterface(iid, out);
        return NonDelegatingQueryInterface(iid, out);
    }
    // Any thread. The IUnknown and the plug-in interface identifiers, counted;
    // NoInterface with a null *out for any other; InvalidArg for a null out.
    KRESULT NonDelegatingQueryInterface(const K_GUID &iid, void **out)
    {
        if (!out)
            return KResult::InvalidArg;
        if (iid == IID_IUnknown() || iid == IID_IGenericEditorPluginInterface()) {
            AddRef();
            *out = static_cast<IGenericEditorPluginInterface *>(this);
            return KResult::Ok;
        }
        *out = nullptr;
        return KResult::NoInterface;
    }
    uint32_t AddRef() override
    {
        if (m_outer)
            return m_outer->AddRef();
        return uint32_t(InterlockedExchangeAdd(&m_count, 1) + 1);
    }
    uint32_t Release() override
    {
        if (m_outer)
            return m_outer->Release();
        const long count = InterlockedExchangeAdd(&m_count, -1) - 1;
        if (count == 0)
            delete this;
        return uint32_t(count);
    }

    KRESULT GP_terminate() override { return KResult::Ok; }

    // GUI thread. Frees a record this add-on handed out (the texts and the key
    // sequence it owns with it); Fail for null.
    KRESULT GP_releaseInformation(TGP_Information *record) override
    {
        if (!record)
            return KResult::Fail;
        delete record;
        return KResult::Ok;
    }

    const K_GUID &factoryId() const { return m_factoryId; }

    // Fills a record's menu fields from a popup and one of its entries: the
    // entry's name as title, its key text as accelerator, the popup title and
    // entry text joined by "[/]" as menu path, and the sort keys and ids.
    static void InitMenuInfo(TGP_Information *record, const Menu &menu, const MenuEntry &entry)
    {
        record->title = new QString(entry.name);
        record->accelerator = new QKeySequence(entry.accelerator);
        record->menuPath = new QString(menu.title + QStringLiteral("[/]") + entry.text);
        record->menuGroup = uint16_t(menu.group);
        record->itemPosition = uint16_t(entry.position);
        record->menuId = menu.id;
        record->itemId = entry.commandId;
    }

    // Menu titles, entry texts and key texts of the add-ons' records.
    static QString trMenu(const char *text) { return QApplication::translate("@MacOSX", text); }
    static QString trDefault(const char *text) { return QApplication::translate("@default", text); }

protected:
    virtual ~AddOnFrame() = default;

private:
    IKUnknown *m_outer;
    K_GUID m_factoryId;
    long m_count = 1;
};
