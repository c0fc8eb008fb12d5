// What the detail pages share: their stack frames, and as an editor window's
// content the controls remote focus can land on and following the remote
// focus.
//
// GUI thread only.
#pragma once

#include "memapi/TMemProxy_KELVA.h"
#include "utilities/WidgetHelpers.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QBrush>
#include <QFrame>
#include <QPalette>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <map>

namespace DetailPage {

// Gives frame the collection's picture as its background; a missing picture
// leaves the frame plain.
inline void setFramePicture(QFrame *frame, const char *image)
{
    const QPixmap picture = NS_Utilities::loadPixmap(QString::fromLatin1(image));
    if (picture.isNull())
        return;
    QPalette pal = frame->palette();
    pal.setBrush(QPalette::Window, QBrush(picture));
    frame->setPalette(pal);
    frame->setAutoFillBackground(true);
}

// A borderless frame named name at at.
inline QFrame *plainFrame(QWidget *parent, const char *name, const QRect &at)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(at);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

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
