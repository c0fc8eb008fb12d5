/*
 * Paints a dark control-panel look into images: a fixed colour palette and font, panels, captions
 * and rules, and knobs, fader slots and thumbs, buttons and tabs. Frame functions build one tall
 * image from equal cells stacked top to bottom, so that frame n begins at y = n times the cell
 * height. canvas supplies the transparent images and prepare the render hints. Each draw function
 * saves and restores the painter around its work, so the calls can be combined in any order on one
 * painter.
 */
#include "ArtLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace ArtLook {

// The fixed palette; the other functions take lighter and darker shades of it with lighter() and
// darker().
QColor panelColour() { return QColor(38, 41, 48); }
QColor panelDarkColour() { return QColor(17, 18, 22); }
QColor panelLightColour() { return QColor(74, 79, 92); }
QColor captionColour() { return QColor(222, 226, 234); }
QColor dimCaptionColour() { return QColor(140, 147, 162); }
QColor arcColour() { return QColor(255, 160, 40); }
QColor trackColour() { return QColor(12, 13, 16); }
QColor displayTextColour() { return QColor(0, 255, 255); }
QColor focusColour() { return QColor(155, 255, 255); }

QFont font(qreal pixelSize, bool bold, bool condensed)
{
    // The family is asked for by name; when it is missing, Qt's font matching picks another.
    QFont f(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
    // The size is rounded to whole pixels and never below 1: 9.6 becomes 10 and 0.3 becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QImage canvas(int width, int height)
{
    // Premultiplied ARGB filled with transparent, so whatever no function paints stays see-through
    // when the frame is drawn over a page.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void drawPanel(QPainter &p, const QRectF &r, qreal radius)
{
    p.save();
    QLinearGradient face(r.topLeft(), r.bottomLeft());
    face.setColorAt(0, panelColour().lighter(112));
    face.setColorAt(1, panelColour().darker(112));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(r, radius, radius);
    // Light from the top left: a light upper edge, a dark lower one.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(panelLightColour(), 1));
    // The half-pixel offset puts each 1-pixel line on pixel centres so it stays sharp. The lines
    // stop a radius short of each end to leave the rounded corners alone.
    p.drawLine(QPointF(r.left() + radius, r.top() + 0.5), QPointF(r.right() - radius, r.top() + 0.5));
    p.drawLine(QPointF(r.left() + 0.5, r.top() + radius), QPointF(r.left() + 0.5, r.bottom() - radius));
    p.setPen(QPen(panelDarkColour(), 1));
    p.drawLine(QPointF(r.left() + radius, r.bottom() - 0.5), QPointF(r.right() - radius, r.bottom() - 0.5));
    p.drawLine(QPointF(r.right() - 0.5, r.top() + radius), QPointF(r.right() - 0.5, r.bottom() - radius));
    p.restore();
}

// Black with a dark upper edge and a light lower edge, the reverse of drawPanel's edges, so the
// area looks sunk into the panel.
void drawInset(QPainter &p, const QRectF &r, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.drawLine(QPointF(r.left() + radius, r.top() + 0.5), QPointF(r.right() - radius, r.top() + 0.5));
    p.setPen(QPen(panelLightColour(), 1));
    p.drawLine(QPointF(r.left() + radius, r.bottom() - 0.5), QPointF(r.right() - radius, r.bottom() - 0.5));
    p.restore();
}

void drawCaption(QPainter &p, const QRectF &r, const QString &text, qreal pixelSize, int align,
                 const QColor &colour, bool condensed)
{
    p.save();
    p.setFont(font(pixelSize, true, condensed));
    p.setPen(colour);
    p.drawText(r, align, text);
    p.restore();
}

// Antialiasing is off so the two 1-pixel lines stay crisp: dark at y and light at y + 1 form a
// groove.
void drawRule(QPainter &p, qreal x1, qreal x2, qreal y)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(panelDarkColour(), 1));
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    p.setPen(QPen(panelLightColour(), 1));
    p.drawLine(QPointF(x1, y + 1), QPointF(x2, y + 1));
    p.restore();
}

void drawSectionTitle(QPainter &p, const QRectF &r, const QString &text, qreal pixelSize)
{
    p.save();
    const QFont f = font(pixelSize, true, true);
    p.setFont(f);
    const QFontMetricsF m(f);
    const qreal w = m.horizontalAdvance(text);
    // The rules are floored to a whole pixel row to stay crisp.
    const qreal y = std::floor(r.center().y());
    const qreal gap = 3;
    // The rules stop 3 pixels short of the text on each side, and a side is drawn only if more
    // than 2 pixels remain. For r from 0 to 100 and text 40 wide, the left rule runs 0..27.
    const qreal left = r.center().x() - w / 2 - gap;
    const qreal right = r.center().x() + w / 2 + gap;
    if (left - r.left() > 2)
        drawRule(p, r.left(), left, y);
    if (r.right() - right > 2)
        drawRule(p, right, r.right(), y);
    p.setPen(captionColour());
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

void drawFocusRing(QPainter &p, const QRectF &r, qreal radius)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(focusColour(), 1.5));
    // The inset of half the 1.5 pen width keeps the whole stroke inside r.
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    p.restore();
}

// ------------------------------------------------------------------ knobs

void drawKnob(QPainter &p, const QRectF &cell, qreal position, ArcKind kind)
{
    p.save();
    prepare(p);
    const qreal size = std::min(cell.width(), cell.height());
    const QPointF c = cell.center();
    // The arc's centre line sits half its width plus half a pixel inside the cell. At size 26 the
    // arc is 2.5 wide and arcRadius = 13 - 1.25 - 0.5 = 11.25.
    const qreal arcWidth = size >= 32 ? 3.0 : 2.5;
    const qreal arcRadius = size / 2 - arcWidth / 2 - 0.5;
    const QRectF arcRect(c.x() - arcRadius, c.y() - arcRadius, 2 * arcRadius, 2 * arcRadius);
    // Qt's angles: 0 at three o'clock, counter-clockwise, in 1/16 degree.
    // The travel starts at 225 degrees (lower left) and runs 270 clockwise.
    const int start = 225 * 16;
    const int span = -270 * 16;
    // Positions outside 0..1 are clamped, so spans never pass the travel's ends.
    position = std::clamp(position, 0.0, 1.0);

    // The dark ring the arc lights up.
    p.setBrush(Qt::NoBrush);
    // The track is one pixel wider than the lit arc, so it shows as a dark rim around it.
    p.setPen(QPen(trackColour(), arcWidth + 1, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(arcRect, start, span);

    // The value arc.
    QPen lit(arcColour(), arcWidth, Qt::SolidLine, Qt::FlatCap);
    p.setPen(lit);
    if (kind == ArcKind::FromMinimum) {
        // Lit from the start clockwise: position 0.5 gives -2160 sixteenths, 135 degrees. A span
        // that rounds to 0 draws nothing.
        const int litSpan = int(std::lround(span * position));
        if (litSpan != 0)
            p.drawArc(arcRect, start, litSpan);
    } else {
        // A bipolar arc grows from twelve o'clock, and the sign of position - 0.5 picks the side:
        // 0.75 gives -1080, 67.5 degrees clockwise.
        const int top = 90 * 16;
        const int litSpan = int(std::lround(span * (position - 0.5)));
        if (litSpan != 0)
            p.drawArc(arcRect, top, litSpan);
        else
            p.drawArc(arcRect, top + 16 * 4, -16 * 8);
    }

    // The cap: dark, with a light bezel so the focus look tints a ring.
    const qreal capRadius = arcRadius - arcWidth / 2 - 1.5;
    // The gradient's focus is shifted up and left, matching the panel's light from the top left.
    QRadialGradient cap(QPointF(c.x() - capRadius * 0.35, c.y() - capRadius * 0.45), capRadius * 1.6);
    cap.setColorAt(0, QColor(86, 91, 104));
    cap.setColorAt(0.6, QColor(46, 49, 58));
    cap.setColorAt(1, QColor(24, 26, 31));
    p.setPen(QPen(QColor(168, 174, 186), 1));
    p.setBrush(cap);
    p.drawEllipse(c, capRadius, capRadius);

    // The pointer, from near the centre to the cap's edge.
    const qreal angle = (-135.0 + 270.0 * position) * M_PI / 180.0;
    const QPointF dir(std::sin(angle), -std::cos(angle));
    p.setPen(QPen(QColor(250, 250, 250), size >= 32 ? 2.2 : 1.8, Qt::SolidLine, Qt::RoundCap));
    // The pointer runs from a quarter of the cap radius out to 1.2 pixels inside the cap's edge.
    p.drawLine(c + dir * (capRadius * 0.25), c + dir * (capRadius - 1.2));
    p.restore();
}

QImage knobStrip(int size, int frames, ArcKind kind)
{
    QImage strip = canvas(size, size * frames);
    QPainter p(&strip);
    for (int f = 0; f < frames; ++f) {
        // Frame f shows the f-th of frames equal slices of the range; the
        // middle frame of a bipolar knob sits exactly at its centre.
        qreal position = frames > 1 ? qreal(f) / (frames - 1) : 0.0;
        if (kind == ArcKind::FromCentre && frames % 2 == 1 && f == frames / 2)
            position = 0.5;
        drawKnob(p, QRectF(0, f * size, size, size), position, kind);
    }
    return strip;
}

QImage knob1States()
{
    // 29 frames of 26 pixels, a strip of 26 x 754.
    return knobStrip(26, 29, ArcKind::FromMinimum);
}

// ------------------------------------------------------------------ faders

void drawFaderSlot(QPainter &p, qreal centreX, qreal slotTop, qreal slotBottom, qreal travelTop,
                   qreal travelBottom, int marks, qreal scaleHalfWidth)
{
    p.save();
    prepare(p);
    // Scale marks on both sides: long at the ends and the middle.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < marks; ++i) {
        // Marks are spaced evenly over the travel and rounded to whole rows. The max(1, ...) keeps
        // a single mark from dividing by zero; it sits at travelTop.
        const qreal y = std::round(travelTop + (travelBottom - travelTop) * i / std::max(1, marks - 1));
        // Ends are major, and so is the middle mark when the count is odd; e.g. with 5 marks,
        // indices 0, 2 and 4.
        const bool major = i == 0 || i == marks - 1 || (marks % 2 == 1 && i == marks / 2);
        const qreal len = major ? 4 : 2;
        p.setPen(major ? captionColour() : dimCaptionColour());
        p.drawLine(QPointF(centreX - scaleHalfWidth, y), QPointF(centreX - scaleHalfWidth + len, y));
        p.drawLine(QPointF(centreX + scaleHalfWidth - len, y), QPointF(centreX + scaleHalfWidth, y));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // The slot: a black groove with a light lower lip.
    const QRectF slot(centreX - 2, slotTop, 4, slotBottom - slotTop);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(slot, 2, 2);
    p.setPen(QPen(panelLightColour(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(slot.left() + 1, slot.bottom() + 0.5), QPointF(slot.right() - 1, slot.bottom() + 0.5));
    p.restore();
}

QImage faderThumb(QSize size, const QColor &index)
{
    QImage thumb = canvas(size.width(), size.height());
    QPainter p(&thumb);
    prepare(p);
    // The half-pixel inset keeps the 1-pixel outline inside the image and sharp.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0, QColor(150, 156, 168));
    // The fast change between 0.48 and 0.52 gives a sharp ridge across the middle of the thumb.
    body.setColorAt(0.48, QColor(70, 74, 84));
    body.setColorAt(0.52, QColor(52, 55, 64));
    body.setColorAt(1, QColor(110, 116, 128));
    p.setPen(QPen(QColor(8, 8, 10), 1));
    p.setBrush(body);
    p.drawRoundedRect(r, 2, 2);
    // Grip grooves above and below the index.
    p.setRenderHint(QPainter::Antialiasing, false);
    const int mid = size.height() / 2;
    // Grooves every 3 pixels from 4 pixels out, while dy < mid - 2. Height 30 gives mid 15 and
    // grooves at dy 4, 7 and 10; height 10 gives none.
    for (int dy = 4; dy < mid - 2; dy += 3) {
        p.setPen(QColor(30, 32, 38));
        p.drawLine(3, mid - dy, size.width() - 4, mid - dy);
        p.drawLine(3, mid + dy, size.width() - 4, mid + dy);
    }
    // The index is a 2-pixel band over rows mid - 1 and mid, drawn last so that it covers the
    // body.
    p.fillRect(QRect(1, mid - 1, size.width() - 2, 2), index);
    return thumb;
}

// ------------------------------------------------------------------ buttons

void drawButton(QPainter &p, const QRectF &cell, const QString &text, const QColor &lit, ButtonState state)
{
    p.save();
    prepare(p);
    const QRectF r = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor face;
    QColor textColour;
    // A light rim: the controls mark their focus by drawing a black outline
    // over the face's edge, which must show against the rim.
    QColor edge(150, 156, 168);
    switch (state) {
    case ButtonState::On:
        face = lit;
        textColour = QColor(10, 10, 10);
        break;
    case ButtonState::Pressed:
        face = lit.darker(150);
        textColour = QColor(10, 10, 10);
        break;
    case ButtonState::Off:
        face = QColor(58, 62, 72);
        textColour = QColor(205, 210, 220);
        break;
    case ButtonState::OnDisabled:
        face = lit.darker(260);
        textColour = QColor(110, 110, 110);
        break;
    case ButtonState::OffDisabled:
    case ButtonState::Disabled:
        face = QColor(44, 46, 52);
        textColour = QColor(96, 98, 104);
        edge = QColor(70, 72, 78);
        break;
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // A lit face gets a brighter top (125 against 118) than the other states.
    g.setColorAt(0, face.lighter(state == ButtonState::On ? 125 : 118));
    g.setColorAt(1, face.darker(115));
    p.setPen(QPen(edge, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 2, 2);
    if (state == ButtonState::On) {
        // A lit button glows along its top edge.
        p.setPen(QPen(lit.lighter(160), 1));
        p.drawLine(QPointF(r.left() + 2, r.top() + 1), QPointF(r.right() - 2, r.top() + 1));
    }
    // The text size is the cell height minus 2, kept within 6..10 pixels: a 10-high cell gives 8.
    const qreal px = std::clamp(cell.height() - 2.0, 6.0, 10.0);
    p.setFont(font(px, true, true));
    p.setPen(textColour);
    p.drawText(cell.adjusted(0, 0, 0, 0.5), Qt::AlignCenter, text);
    p.restore();
}

QImage buttonStrip(QSize cell, int frames, const QString &text, const QColor &lit)
{
    QImage strip = canvas(cell.width(), cell.height() * frames);
    QPainter p(&strip);
    auto frame = [&](int row, ButtonState state) {
        drawButton(p, QRectF(0, row * cell.height(), cell.width(), cell.height()), text, lit, state);
    };
    // Rows are On, Off and Pressed, then OnDisabled at row 3 and OffDisabled up to the second
    // last, and Disabled last when there are 4 or more. With exactly 4 the loop is empty and row 3
    // is Disabled.
    frame(0, ButtonState::On);
    if (frames >= 2)
        frame(1, ButtonState::Off);
    if (frames >= 3)
        frame(2, ButtonState::Pressed);
    // Between the pressed and the disabled face: the disabled on look, then
    // the disabled off look.
    for (int row = 3; row < frames - 1; ++row)
        frame(row, row == 3 ? ButtonState::OnDisabled : ButtonState::OffDisabled);
    if (frames >= 4)
        frame(frames - 1, ButtonState::Disabled);
    return strip;
}

QImage switchStrip(QSize cell, int frames, const QString &text, const QColor &lit, const QString &offText)
{
    QImage strip = canvas(cell.width(), cell.height() * frames);
    QPainter p(&strip);
    // An empty offText means the unlit frames reuse the lit text.
    const QString unlitText = offText.isEmpty() ? text : offText;
    auto frame = [&](int row, const QString &t, ButtonState state) {
        drawButton(p, QRectF(0, row * cell.height(), cell.width(), cell.height()), t, lit, state);
    };
    // Starts unlit: Off, On, Pressed, then OffDisabled with the unlit text at row 3, OnDisabled up
    // to the second last, and Disabled last.
    frame(0, unlitText, ButtonState::Off);
    if (frames >= 2)
        frame(1, text, ButtonState::On);
    if (frames >= 3)
        frame(2, text, ButtonState::Pressed);
    for (int row = 3; row < frames - 1; ++row)
        frame(row, row == 3 ? unlitText : text, row == 3 ? ButtonState::OffDisabled : ButtonState::OnDisabled);
    if (frames >= 4)
        frame(frames - 1, unlitText, ButtonState::Disabled);
    return strip;
}

QImage pushStrip(QSize cell, int frames, const QString &text, const QColor &face)
{
    QImage strip = canvas(cell.width(), cell.height() * frames);
    QPainter p(&strip);
    // Every row is Off except row 2, which is Pressed, and the last, which is Disabled when there
    // are 4 or more; 4 frames give Off, Off, Pressed, Disabled.
    for (int row = 0; row < frames; ++row) {
        ButtonState state = ButtonState::Off;
        if (row == 2)
            state = ButtonState::Pressed;
        else if (frames >= 4 && row == frames - 1)
            state = ButtonState::Disabled;
        drawButton(p, QRectF(0, row * cell.height(), cell.width(), cell.height()), text,
                   face, state);
    }
    return strip;
}

QImage offZnaButton()
{
    // Five 31x10 frames: OFF, ON, ON pressed, OFF disabled, and OFF in the Disabled look.
    return switchStrip(QSize(31, 10), 5, QStringLiteral("ON"), QColor(80, 220, 110), QStringLiteral("OFF"));
}

// ------------------------------------------------------------------ tabs

void drawTab(QPainter &p, const QRectF &cell, const QString &text, TabState state)
{
    p.save();
    prepare(p);
    // The top corners are inset and rounded with quadratic curves of radius 5. The bottom is left
    // open, so the tab runs straight into whatever lies below the cell.
    const QRectF r = cell.adjusted(1.5, 2.5, -1.5, 0);
    QPainterPath shape;
    const qreal rad = 5;
    shape.moveTo(r.bottomLeft());
    shape.lineTo(r.left(), r.top() + rad);
    shape.quadTo(r.topLeft(), QPointF(r.left() + rad, r.top()));
    shape.lineTo(r.right() - rad, r.top());
    shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + rad));
    shape.lineTo(r.bottomRight());
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor text_;
    switch (state) {
    case TabState::Selected:
        g.setColorAt(0, QColor(92, 98, 114));
        g.setColorAt(1, panelColour());
        text_ = displayTextColour();
        break;
    case TabState::Pressed:
        g.setColorAt(0, QColor(30, 32, 38));
        g.setColorAt(1, QColor(46, 49, 58));
        text_ = captionColour();
        break;
    case TabState::Normal:
        g.setColorAt(0, QColor(56, 60, 70));
        g.setColorAt(1, QColor(30, 32, 38));
        text_ = dimCaptionColour();
        break;
    }
    p.setPen(QPen(QColor(8, 8, 10), 1));
    p.setBrush(g);
    p.drawPath(shape);
    if (state == TabState::Selected) {
        // Only the selected tab gets the 2-pixel bar in the arc colour, between its rounded
        // corners.
        p.setPen(QPen(arcColour(), 2));
        p.drawLine(QPointF(r.left() + rad, r.top() + 1), QPointF(r.right() - rad, r.top() + 1));
    }
    p.setFont(font(9, true, true));
    p.setPen(text_);
    // Word wrap lets longer labels take two lines within the narrowed rectangle.
    p.drawText(r.adjusted(2, 2, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
    p.restore();
}

} // namespace ArtLook
