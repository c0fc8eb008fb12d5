// What the detail pages share as an editor window's content: the controls
// remote focus can land on, and following the remote focus.
//
// GUI thread only.
#pragma once

#include "memapi/TMemProxy_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QWidget>

#include <map>

namespace DetailPage {

// The page's bound controls by key(address). Remote focus lands on a knob,
// never on the text slider above it.
template <class KeyOf>
std::map<int, QWidget *> boundControls(const QWidget &page, KeyOf key)
{
    std::map<int, QWidget *> controls;
    for (QWidget *w : page.findChildren<QWidget *>()) {
        auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w);
        if (!proxy || !proxy->memAPIReady() || qobject_cast<CTextSlider_KELVA *>(w))
            continue;
        controls.emplace(key(proxy->m_address), w);
    }
    return controls;
}

// Moves the focus to page's control for the address, unless the focused
// control already is that address's.
template <class Page>
void followRemoteFocus(Page &page, int element, int channel, int param)
{
    if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(page.focusWidget())) {
        const auto &a = proxy->m_address;
        if (a.element == element && a.channel == channel && a.param == param)
            return;
    }
    if (QWidget *w = page.findWidget(element, channel, param))
        w->setFocus();
}

} // namespace DetailPage
