// The selection adapters: the arpeggio/phrase list and the wave list bound
// to one named address each.
#pragma once

#include "addons/dialogs/ArpSelectDialog.h"
#include "addons/dialogs/DialogsIEditorExtensions.h"
#include "addons/dialogs/WaveSelectDialog.h"

class ListSelectIEditorExtensions : public DialogsIEditorExtensions<ArpSelectDialog>
{
public:
    // rangeQuery: the banks take the parameter's own range instead of the
    // arpeggio type ranges.
    ListSelectIEditorExtensions(IGenericEditorPluginInterface *module, IClientServices *cs, QString namedAddress,
                                bool rangeQuery, QWidget *parent, const char *name, const QString &caption)
        : DialogsIEditorExtensions<ArpSelectDialog>(module, cs, parent, name), m_address(std::move(namedAddress)),
          m_rangeQuery(rangeQuery), m_caption(caption)
    {
    }

    QString memAddr() const override { return m_address; }
    bool queryRange() const override { return m_rangeQuery; }
    QString caption() const override { return m_caption; }

private:
    QString m_address;
    bool m_rangeQuery;
    QString m_caption;
};

class WaveListIEditorExtensions : public DialogsIEditorExtensions<WaveSelectDialog>
{
public:
    WaveListIEditorExtensions(IGenericEditorPluginInterface *module, IClientServices *cs, QString namedAddress,
                              QWidget *parent, const char *name)
        : DialogsIEditorExtensions<WaveSelectDialog>(module, cs, parent, name), m_address(std::move(namedAddress))
    {
    }

    QString memAddr() const override { return m_address; }

private:
    QString m_address;
};
