// How the mixer's forms set up their controls: the settings every knob,
// fader, button and display of the strips shares.
#pragma once

#include "utilities/WidgetHelpers.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>

namespace MixerControls {

inline QColor focusColour() { return QColor(155, 255, 255); }

// The small display font of the strips' names and selectors. Sized in
// pixels: the displays are 11 pixels high whatever the screen's resolution,
// and a pixel size is left alone when the editor scales the fonts of a new
// window (a point size would grow by a quarter and no longer fit).
inline QFont displayFont()
{
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(9);
    return f;
}

// Where part stripIndex + 1's voice name lies on the page: over the strip
// headers, odd parts on the upper row and even parts on the lower one.
inline QPoint voiceNamePosition(int stripIndex)
{
    return QPoint(8 + 46 * stripIndex, stripIndex % 2 == 0 ? 44 : 60);
}

// Shows text on label, cut short with an ellipsis where it is wider than the
// label; the whole text is the label's tip.
inline void showFitted(CLabelDisplay_KELVA *label, const QString &text)
{
    const QFontMetrics metrics(label->font());
    label->setText(metrics.elidedText(text, Qt::ElideRight, label->width() - 2));
    label->setToolTip(text);
}

inline void blackBackground(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Button, Qt::black);
    w->setPalette(pal);
}

// A knob: 0 to 127, drawn from a strip of frames, shaped by its picture,
// with its value as a tip while it moves.
inline CDial_KELVA *knob(QWidget *parent, const char *name, const QRect &geometry, const char *image, int frames)
{
    auto *k = new CDial_KELVA(parent, name);
    k->setObjectName(QString::fromLatin1(name));
    k->setGeometry(geometry);
    k->setCursor(Qt::PointingHandCursor);
    blackBackground(k);
    k->setRange(0, 127);
    k->setnSubImages(frames);
    k->setCombinedImage(NS_Utilities::loadPixmap(QString::fromLatin1(image)));
    k->setTransparent(true);
    k->setNumberToolTip(true);
    k->setFocusColor(focusColour());
    return k;
}

// A fader: 0 to 255 with the top as the maximum.
inline CFader_KELVA *fader(QWidget *parent, const char *name, const QRect &geometry, const char *thumb)
{
    auto *f = new CFader_KELVA(parent, name);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(geometry);
    f->setCursor(Qt::PointingHandCursor);
    f->setThumbImage(NS_Utilities::loadPixmap(QString::fromLatin1(thumb)));
    f->setRange(0, 255);
    f->setValue(0);
    f->setFlipValues(true);
    f->setTableId(0);
    f->setNumberToolTip(true);
    f->setFocusColor(focusColour());
    f->setFocusPolicy(Qt::StrongFocus);
    return f;
}

// An on/off button drawn from a strip of faces.
inline COnOffButton_KELVA *button(QWidget *parent, const char *name, const QRect &geometry, const char *image,
                                  int frames)
{
    auto *b = new COnOffButton_KELVA(parent, name);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    b->setnSubImages(frames);
    b->setCombinedImage(NS_Utilities::loadPixmap(QString::fromLatin1(image)));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// A switch of the part or the master: its picture lit while the parameter
// is on, a plain outline as focus mark.
inline COnOffButton_KELVA *switchButton(QWidget *parent, const char *name, const QRect &geometry,
                                        const char *image, int frames)
{
    COnOffButton_KELVA *b = button(parent, name, geometry, image, frames);
    b->setInvertedLogic(true);
    b->setFocusColor(Qt::black);
    return b;
}

// A name display: cyan on black, inverted while it has the focus, a hot
// spot over its whole face.
inline CHotspotLabel_KELVA *nameLabel(QWidget *parent, const char *name, const QRect &geometry, const QRect &hotSpot)
{
    auto *l = new CHotspotLabel_KELVA(parent, name);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setCursor(Qt::PointingHandCursor);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(85, 255, 255));
    pal.setColor(QPalette::Window, Qt::black);
    l->setPalette(pal);
    l->setAutoFillBackground(true);
    l->setFont(displayFont());
    l->setLineWidth(0);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setInverseColorOnFocus(true);
    l->setHotSpot(hotSpot);
    l->setFocusPolicy(Qt::StrongFocus);
    return l;
}

} // namespace MixerControls
