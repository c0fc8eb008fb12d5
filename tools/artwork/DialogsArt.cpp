// The dialogs add-on's images: the toolbar's 16-pixel icons, the about box's
// three pictures and the editor's icon at two sizes, plus the two images the
// pages share. Icons are drawn on a transparent ground with a dark outline
// under light strokes, so they read on the dark toolbar and on a light one.
#include "ArtLook.h"
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <initializer_list>

namespace {

using namespace ArtLook;

const QColor kInk(226, 230, 238);      // the icons' light strokes
const QColor kOutline(10, 11, 14);     // the dark edge under them
const QColor kAccent(255, 160, 40);    // the panel's amber (the knobs' arc)
const QColor kGreen(90, 220, 120);     // "to the instrument"
const QColor kBlue(80, 180, 255);      // "from the instrument"
const QColor kPaper(196, 202, 214);

// A stroke drawn twice: a wide dark edge, then the colour.
void stroke(QPainter &p, const QPainterPath &path, const QColor &colour, qreal width = 1.4)
{
    // The dark pen is 1.6 wider than the coloured one and is drawn first, so the colour lies on
    // top and a 0.8-pixel dark edge shows on each side. With width 1.6 the outline is 3.2 wide.
    // The brush is cleared so closed paths stay hollow.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kOutline, width + 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// A filled shape with a dark outline.
void fill(QPainter &p, const QPainterPath &path, const QColor &colour)
{
    // The outline pen straddles the path edge: half of its 1.2 width lies over the fill and half
    // outside it. The brush is left set on the painter for any drawing that follows.
    p.setPen(QPen(kOutline, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    p.drawPath(path);
}

// A path through points, in order; closed back to the first when closed.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed)
{
    // An empty path takes the first point as a moveTo and each later point as a lineTo, so the
    // points join in the given order. An empty list yields an empty path.
    QPainterPath path;
    for (const QPointF &point : points) {
        if (path.elementCount() == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// The shaft runs from from to to. A new subpath then draws two barbs meeting at to. u is the unit
// direction and n its perpendicular, so each barb ends head back along u and head to one side. For
// (8,1.5) to (8,7.5) with head 3, u is (0,1), n is (-1,0), and the barbs end at (5,4.5) and
// (11,4.5). The path is meant for stroke, not fill.
QPainterPath arrow(QPointF from, QPointF to, qreal head)
{
    QPainterPath path(from);
    path.lineTo(to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    path.moveTo(to - u * head + n * head);
    path.lineTo(to);
    path.lineTo(to - u * head - n * head);
    return path;
}

// The instrument as a small keyboard body: what the multi is sent to and
// received from.
void drawInstrument(QPainter &p, const QRectF &r)
{
    // The rounded body is filled first. The light key bed covers the lower 55% of it, inset 1.5 at
    // the sides and 1.2 above the bottom. Dark key lines then fall every 2.2 pixels. For QRectF(1,
    // 9, 14, 6), keyTop is 11.7 and lines fall at x 3.7, 5.9, 8.1, 10.3 and 12.5. The loop stops
    // before 13, two pixels short of the right edge.
    QPainterPath body;
    body.addRoundedRect(r, 1.5, 1.5);
    fill(p, body, QColor(70, 76, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    const qreal keyTop = r.top() + r.height() * 0.45;
    p.drawRect(QRectF(r.left() + 1.5, keyTop, r.width() - 3, r.bottom() - keyTop - 1.2));
    p.setPen(QPen(kOutline, 0.8));
    for (qreal x = r.left() + 1.5 + 2.2; x < r.right() - 2; x += 2.2)
        p.drawLine(QPointF(x, keyTop), QPointF(x, r.bottom() - 1.2));
}

// Each toolbar icon is drawn by its draw function into a fresh transparent canvas with
// antialiasing prepared.
QImage icon(int w, int h, void (*draw)(QPainter &))
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    prepare(p);
    draw(p);
    return img;
}

void drawOpen(QPainter &p)
{
    // The back of the folder is an open polyline. Qt fills it as if closed, but the outline is not
    // drawn along the closing edge. The front flap, drawn second, covers its lower part.
    fill(p, polyline({{1.5, 13.5}, {1.5, 3.5}, {5.5, 3.5}, {7, 5}, {12.5, 5}, {12.5, 7}}, false),
         QColor(200, 140, 40));
    fill(p, polyline({{1.5, 13.5}, {4, 7.5}, {15, 7.5}, {12.5, 13.5}}, true), kAccent);
}

void drawSave(QPainter &p)
{
    // The body's corner is cut between (11,1.5) and (13.5,4). A light strip at the top carries a
    // dark notch, and a white label sits below it.
    fill(p, polyline({{1.5, 1.5}, {11, 1.5}, {13.5, 4}, {13.5, 14.5}, {1.5, 14.5}}, true), kBlue.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 2, 6, 4));
    p.setBrush(QColor(245, 246, 250));
    p.drawRect(QRectF(3.5, 8.5, 8, 5));
    p.setBrush(kOutline);
    p.drawRect(QRectF(7.5, 2.5, 1.5, 3));
}

void drawSetup(QPainter &p)
{
    // A gear: eight teeth round a ring.
    const QPointF c(8, 8);
    QPainterPath gear;
    // The loop makes sixteen steps of pi/8 (22.5 degrees) each, so eight teeth close the circle.
    // Even steps lie on radius 7, the teeth, and odd steps on 5.2, the roots. Each step adds two
    // points on one radius, which gives flat tops and roots joined by sloping flanks. For i = 0
    // the top runs from about (14.87, 6.63) to (14.87, 9.37).
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / teeth;
        const qreal a1 = (i + 0.5) * M_PI / teeth;
        const qreal r = (i % 2 == 0) ? 7.0 : 5.2;
        const QPointF p0 = c + QPointF(std::cos(a0), std::sin(a0)) * r;
        const QPointF p1 = c + QPointF(std::cos(a1), std::sin(a1)) * r;
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 2.2, 2.2);
    // Subtracting the hole leaves the centre transparent instead of painting over it.
    fill(p, gear.subtracted(hole), kPaper);
}

void drawTransmit(QPainter &p)
{
    // The instrument sits low and the green arrow points down into it, matching kGreen's meaning.
    drawInstrument(p, QRectF(1, 9, 14, 6));
    stroke(p, arrow(QPointF(8, 1.5), QPointF(8, 7.5), 3), kGreen, 1.6);
}

void drawReceive(QPainter &p)
{
    // The instrument sits at the top and the blue arrow points down away from it.
    drawInstrument(p, QRectF(1, 1, 14, 6));
    stroke(p, arrow(QPointF(8, 8.5), QPointF(8, 14.5), 3), kBlue, 1.6);
}

void drawMixer(QPainter &p)
{
    // No alpha in this one: a dark tile of its own behind three faders.
    p.fillRect(QRectF(0, 0, 16, 16), panelColour());
    p.setPen(QPen(panelLightColour(), 1));
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    // The three fader lines are at x 4, 8 and 12, with caps centred at y 9, 5 and 11. The middle
    // cap is amber, and each cap is 3.6 by 3.
    const qreal xs[] = {4, 8, 12};
    const qreal caps[] = {9, 5, 11};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kOutline, 2));
        p.drawLine(QPointF(xs[i], 2.5), QPointF(xs[i], 13.5));
        p.setPen(Qt::NoPen);
        p.setBrush(i == 1 ? kAccent : kInk);
        p.drawRoundedRect(QRectF(xs[i] - 1.8, caps[i] - 1.5, 3.6, 3), 0.8, 0.8);
    }
}

void drawEdit(QPainter &p)
{
    // A dark line is drawn across the closed five-point shape near its upper-right end.
    fill(p, polyline({{3, 13}, {3.5, 10}, {11, 2.5}, {13.5, 5}, {6, 12.5}}, true), kAccent);
    p.setPen(QPen(kOutline, 1));
    p.drawLine(QPointF(9.5, 4), QPointF(12, 6.5));
}

void drawStore(QPainter &p)
{
    // Into a memory slot.
    QPainterPath slot;
    // The slot's top is at y 10 and the arrow stops at 9, so the tip ends just above the opening.
    slot.addRoundedRect(QRectF(1.5, 10, 13, 4.5), 1, 1);
    fill(p, slot, QColor(70, 76, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawRect(QRectF(4, 11.8, 8, 1.2));
    stroke(p, arrow(QPointF(8, 1.5), QPointF(8, 9), 3), kAccent, 1.6);
}

void drawCompare(QPainter &p)
{
    // B is filled after A, so it overlaps A's lower-right corner. Each letter is set in the
    // outline colour inside its own square.
    QPainterPath a;
    a.addRoundedRect(QRectF(1, 2, 8, 8), 1.5, 1.5);
    fill(p, a, kBlue);
    QPainterPath b;
    b.addRoundedRect(QRectF(7, 6, 8, 8), 1.5, 1.5);
    fill(p, b, kAccent);
    p.setPen(kOutline);
    p.setFont(font(7));
    p.drawText(QRectF(1, 2, 7, 7), Qt::AlignCenter, QStringLiteral("A"));
    p.drawText(QRectF(7.5, 6.5, 7, 7), Qt::AlignCenter, QStringLiteral("B"));
}

void drawMonitor(QPainter &p)
{
    fill(p, polyline({{1.5, 6}, {4.5, 6}, {8.5, 2.5}, {8.5, 13.5}, {4.5, 10}, {1.5, 10}}, true), kPaper);
    QPainterPath waves;
    // arcMoveTo starts each arc without a connecting line. A sweep of -90 (or -100) runs
    // clockwise, from above to below the right-hand side, giving two separate waves.
    waves.arcMoveTo(QRectF(7, 5, 6, 6), 45);
    waves.arcTo(QRectF(7, 5, 6, 6), 45, -90);
    waves.arcMoveTo(QRectF(6, 2.5, 9, 11), 50);
    waves.arcTo(QRectF(6, 2.5, 9, 11), 50, -100);
    stroke(p, waves, kGreen, 1.2);
}

void drawLibrary(QPainter &p)
{
    const QColor spines[] = {kBlue, kAccent, kGreen};
    for (int i = 0; i < 3; ++i) {
        QPainterPath book;
        // The middle book starts one pixel lower and is one pixel shorter, so all three books
        // share the bottom at 14.5.
        book.addRect(QRectF(1.5 + i * 4.2, 2.5 + (i == 1 ? 1 : 0), 3.6, 12 - (i == 1 ? 1 : 0)));
        fill(p, book, spines[i]);
    }
    p.setPen(QPen(kOutline, 1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(2.3 + i * 4.2, 6), QPointF(4.3 + i * 4.2, 6));
}

void drawImport(QPainter &p)
{
    // The tray is an open polyline, stroked and not filled. The arrow's tip at y 11 lands inside
    // it.
    stroke(p, polyline({{1.5, 7.5}, {1.5, 14.5}, {14.5, 14.5}, {14.5, 7.5}}, false), kPaper, 1.5);
    stroke(p, arrow(QPointF(8, 1), QPointF(8, 11), 3.2), kBlue, 1.6);
}

// The about box's first picture: a knob with its value arc.
QImage knobLogo(bool second)
{
    QImage img = canvas(64, 39);
    QPainter p(&img);
    prepare(p);
    // The flag selects between two pictures: the knob with text, or the row of faders.
    if (!second) {
        drawKnob(p, QRectF(2, 2, 35, 35), 0.72, ArcKind::FromMinimum);
        p.setPen(captionColour());
        p.setFont(font(11));
        p.drawText(QRectF(38, 4, 26, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("RX"));
        p.setFont(font(11));
        p.setPen(kAccent);
        p.drawText(QRectF(38, 19, 26, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("12"));
    } else {
        // Sixteen part faders in a row: the multi.
        drawInset(p, QRectF(1, 2, 62, 35), 3);
        for (int i = 0; i < 16; ++i) {
            const qreal x = 4.5 + i * 3.6;
            p.setPen(QPen(panelLightColour(), 1));
            p.drawLine(QPointF(x, 6), QPointF(x, 33));
            // The level is a fixed function of i, so rebuilds stay identical, and it ranges 0.1 to
            // 0.9. For i = 0 the level is 0.5, so the cap's centre sits at 33 - 13.5 = 19.5. Parts
            // 0, 4, 8 and 12 are amber.
            const qreal level = 0.5 + 0.4 * std::sin(i * 0.7);
            p.setPen(Qt::NoPen);
            p.setBrush(i % 4 == 0 ? kAccent : captionColour());
            p.drawRect(QRectF(x - 1.3, 33 - level * 27 - 1.5, 2.6, 3));
        }
    }
    return img;
}

// The about box's recall picture: a circular arrow round a document.
QImage recallLogo()
{
    QImage img = canvas(64, 37);
    QPainter p(&img);
    prepare(p);
    QPainterPath ring;
    // The arc starts at 110 degrees and sweeps 300, leaving a 60-degree gap. currentPosition is
    // then its end at 50 degrees, where the arrowhead triangle is placed at fixed offsets.
    ring.arcMoveTo(QRectF(14, 2, 33, 33), 110);
    ring.arcTo(QRectF(14, 2, 33, 33), 110, 300);
    p.setPen(QPen(kAccent, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ring);
    const QPointF tip = ring.currentPosition();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(polyline({tip + QPointF(-6, -3), tip + QPointF(3, -1), tip + QPointF(-2, 6)}, true));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(24.5, 10, 12, 16), 1.5, 1.5);
    p.setPen(QPen(panelColour(), 1));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(26.5, 13.5 + i * 3), QPointF(34.5, 13.5 + i * 3));
    return img;
}

// The editor's icon: a knob on the panel with the amber arc, on an opaque
// ground.
QImage editorIcon(int size)
{
    // The image is Format_RGB32 and pre-filled with the dark colour, so the corners outside the
    // rounded face stay dark instead of transparent. The corner radius and knob inset are both
    // size/8: 2 and 2 at 16 pixels, 4 and 4 at 32.
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(panelDarkColour());
    QPainter p(&img);
    prepare(p);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, panelLightColour());
    g.setColorAt(1, panelColour());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 8.0, size / 8.0);
    const qreal inset = size / 8.0;
    drawKnob(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), 0.7, ArcKind::FromMinimum);
    return img;
}

// No alpha: the image is opaque throughout.
QImage opaque(const QImage &img, const QColor &ground)
{
    // Transparent or partly covered pixels of img take the ground colour once drawn over it.
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(ground);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

QList<Artwork::Image> drawDialogs()
{
    // The images appear in the collection in this order. The knob and OFF button names also appear
    // in both detail collections, drawn by the same ArtLook functions.
    return {
        {QStringLiteral("zantor_knob1states.png"), knob1States()},
        {QStringLiteral("zantor_OFF_ZNA.png"), offZnaButton()},
        {QStringLiteral("zantor_Krv.png"), knobLogo(false)},
        {QStringLiteral("zantor_Krv2.png"), knobLogo(true)},
        {QStringLiteral("zantor_ToolbarOpen.png"), icon(16, 16, drawOpen)},
        {QStringLiteral("zantor_ToolbarReceiveMulti.png"), icon(16, 16, drawReceive)},
        {QStringLiteral("zantor_ToolbarSave.png"), icon(15, 16, drawSave)},
        {QStringLiteral("zantor_ToolbarSetup.png"), icon(16, 16, drawSetup)},
        {QStringLiteral("zantor_ToolbarTransmitMulti.png"), icon(16, 16, drawTransmit)},
        {QStringLiteral("zantor_ToolbarMixerIcon.png"), opaque(icon(16, 16, drawMixer), panelColour())},
        {QStringLiteral("zantor_ToolbarEdit.png"), icon(16, 16, drawEdit)},
        {QStringLiteral("zantor_ToolbarStore.png"), icon(16, 16, drawStore)},
        {QStringLiteral("zantor_ToolbarCompare.png"), icon(16, 16, drawCompare)},
        {QStringLiteral("zantor_ToolbarMonitor.png"), icon(16, 16, drawMonitor)},
        {QStringLiteral("zantor_ToolbarLibrary.png"), icon(16, 16, drawLibrary)},
        {QStringLiteral("zantor_ToolbarImport.png"), icon(16, 16, drawImport)},
        {QStringLiteral("zantor_TQRecall.png"), recallLogo()},
        {QStringLiteral("zantor_KELVA_apri__win16-256_icon.png"), editorIcon(16)},
        {QStringLiteral("zantor_KELVA_apri__win32-256_icon.png"), editorIcon(32)},
    };
}

// Constructed during static initialisation, this adds drawDialogs under "dialogs" in the registry
// that Artwork builds on first use.
const Artwork::Registrar g_dialogs("dialogs", drawDialogs);

} // namespace
