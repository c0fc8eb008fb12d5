// The part mixer's images: the page, the sixteen channel strips and their
// headers, the master strip, the buttons, knobs and fader thumbs. The
// positions below are those of the mixer's controls, so the captions, slots
// and scales sit where the controls are placed over them.
#include "ArtLook.h"
#include "Artwork.h"

#include <QPainter>

namespace {

using namespace ArtLook;

// Where the controls sit on a strip (strip coordinates).
constexpr int kStripWidth = 43;
constexpr int kStripHeight = 501;
constexpr int kHeaderHeight = 70;
constexpr int kFaderTop = 350;
constexpr int kFaderHeight = 132;
constexpr int kThumbHeight = 33;

// The voice names lie on the page over the strip headers, odd parts on the
// upper row and even parts on the lower one; in header coordinates (the
// header sits one pixel into the strip, the strip four pixels into the page).
constexpr int kOddNameY = 44 - 4 - 1;
constexpr int kEvenNameY = 60 - 4 - 1;
constexpr int kNameHeight = 11;
constexpr int kNameWidth = 72;
constexpr int kStripPitch = 46;

void drawNameBar(QPainter &p, qreal x, qreal y, qreal width)
{
    drawInset(p, QRectF(x, y - 1, width, kNameHeight + 2), 1.5);
}

// One header frame. first: part 1 (no neighbour to the left); odd: the
// strip's own name is on the upper row.
QImage headerFrame(bool first, bool odd)
{
    QImage img = canvas(kStripWidth, kHeaderHeight);
    QPainter p(&img);
    prepare(p);
    QLinearGradient g(0, 0, 0, kHeaderHeight);
    g.setColorAt(0, QColor(56, 60, 70));
    g.setColorAt(1, panelColour());
    p.fillRect(img.rect(), g);
    p.setPen(QPen(panelLightColour(), 1));
    p.drawLine(0, 0, kStripWidth, 0);
    // Part number and category displays.
    drawInset(p, QRectF(6, 3, 33, 13), 2);
    drawInset(p, QRectF(4, 21, 33, 13), 2);
    // The strip's own name bar runs on into the right-hand neighbour; the
    // left-hand neighbour's bar ends here on the other row.
    const qreal ownY = odd ? kOddNameY : kEvenNameY;
    const qreal otherY = odd ? kEvenNameY : kOddNameY;
    drawNameBar(p, 0, ownY, kStripWidth);
    if (!first)
        drawNameBar(p, -2, otherY, kNameWidth - kStripPitch + 3);
    return img;
}

QImage channelHeaders()
{
    QImage strip = canvas(kStripWidth, kHeaderHeight * 3);
    QPainter p(&strip);
    p.drawImage(0, 0, headerFrame(true, true));
    p.drawImage(0, kHeaderHeight, headerFrame(false, false));
    p.drawImage(0, 2 * kHeaderHeight, headerFrame(false, true));
    return strip;
}

// A one-letter caption beside a small knob.
void knobLetter(QPainter &p, int knobTop, const QString &letter)
{
    drawCaption(p, QRectF(0, knobTop + 8, 8, 10), letter, 7, Qt::AlignCenter, dimCaptionColour());
}

QImage channelStrip()
{
    QImage img = canvas(kStripWidth, kStripHeight);
    QPainter p(&img);
    prepare(p);
    drawPanel(p, QRectF(0, 0, kStripWidth, kStripHeight), 3);

    // EQ: high, mid, low.
    drawSectionTitle(p, QRectF(1, 76, kStripWidth - 2, 10), QStringLiteral("EQ"));
    knobLetter(p, 89, QStringLiteral("H"));
    knobLetter(p, 120, QStringLiteral("M"));
    knobLetter(p, 151, QStringLiteral("L"));
    drawRule(p, 3, kStripWidth - 4, 183);
    // Effect sends.
    knobLetter(p, 206, QStringLiteral("R"));
    knobLetter(p, 237, QStringLiteral("C"));
    drawRule(p, 3, kStripWidth - 4, 270);
    // Pan: left and right marks under the knob's ends.
    drawCaption(p, QRectF(0, 334, 7, 9), QStringLiteral("L"), 6, Qt::AlignCenter, dimCaptionColour());
    drawCaption(p, QRectF(36, 334, 7, 9), QStringLiteral("R"), 6, Qt::AlignCenter, dimCaptionColour());
    drawCaption(p, QRectF(0, 341, kStripWidth, 9), QStringLiteral("PAN"), 6.5, Qt::AlignCenter, dimCaptionColour());

    // The fader: the thumb (16 wide) sits at the fader's left edge.
    const qreal centreX = 13 + 8;
    const qreal travelTop = kFaderTop + kThumbHeight / 2.0;
    const qreal travelBottom = kFaderTop + kFaderHeight - kThumbHeight / 2.0;
    drawFaderSlot(p, centreX, kFaderTop + 6, kFaderTop + kFaderHeight - 6, travelTop, travelBottom, 11, 19);
    return img;
}

QImage masterStrip()
{
    const int w = 91;
    const int h = 428;
    QImage img = canvas(w, h);
    QPainter p(&img);
    prepare(p);
    drawPanel(p, QRectF(0, 0, w, h), 4);

    drawSectionTitle(p, QRectF(2, 3, w - 4, 11), QStringLiteral("MASTER EQ"));
    const struct {
        int y;
        const char *text;
    } eq[] = {{16, "HIGH"}, {47, "HI MID"}, {78, "LO MID"}, {109, "LOW"}};
    for (const auto &band : eq)
        drawCaption(p, QRectF(1, band.y + 8, 29, 10), QString::fromLatin1(band.text), 7, Qt::AlignRight | Qt::AlignVCenter);
    drawRule(p, 4, w - 5, 139);

    // The three effect type selectors.
    const struct {
        int y;
        const char *text;
    } types[] = {{149, "REVERB"}, {173, "CHORUS"}, {208, "MASTER EFFECT"}};
    for (const auto &type : types) {
        drawCaption(p, QRectF(2, type.y - 11, w - 4, 10), QString::fromLatin1(type.text), 7);
        drawInset(p, QRectF(8, type.y - 1, 73, 13), 2);
    }
    drawCaption(p, QRectF(2, 232, w - 4, 11), QStringLiteral("MASTER EF SW"), 6.5, Qt::AlignCenter, dimCaptionColour());
    drawRule(p, 4, w - 5, 260);

    // The master fader with a 0 to 10 scale.
    drawCaption(p, QRectF(2, 263, w - 4, 11), QStringLiteral("VOLUME"), 7);
    const qreal centreX = 37 + 8;
    const qreal travelTop = 276 + kThumbHeight / 2.0;
    const qreal travelBottom = 276 + kFaderHeight - kThumbHeight / 2.0;
    drawFaderSlot(p, centreX, 276 + 6, 276 + kFaderHeight - 6, travelTop, travelBottom, 11, 18);
    for (int i = 0; i <= 10; i += 2) {
        const qreal y = travelTop + (travelBottom - travelTop) * (10 - i) / 10.0;
        drawCaption(p, QRectF(6, y - 5, 14, 10), QString::number(i), 6.5, Qt::AlignRight | Qt::AlignVCenter,
                    dimCaptionColour(), true);
    }
    return img;
}

QImage mixerView()
{
    const int w = 841;
    const int h = 511;
    QImage img = canvas(w, h);
    QPainter p(&img);
    prepare(p);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(26, 28, 33));
    g.setColorAt(1, QColor(14, 15, 18));
    p.fillRect(img.rect(), g);
    // The voice name rows run on under the gaps between the strips.
    drawInset(p, QRectF(6, 43, 736, kNameHeight + 2), 1.5);
    drawInset(p, QRectF(6, 59, 736, kNameHeight + 2), 1.5);
    // The title plate above the master strip.
    const QRectF plate(744, 4, 91, 70);
    drawPanel(p, plate, 4);
    drawCaption(p, plate.adjusted(0, 8, 0, -36), QStringLiteral("PART"), 14, Qt::AlignCenter, captionColour(), false);
    drawCaption(p, plate.adjusted(0, 28, 0, -16), QStringLiteral("MIXER"), 14, Qt::AlignCenter, captionColour(), false);
    p.setPen(QPen(arcColour(), 2));
    p.drawLine(QPointF(plate.left() + 14, plate.bottom() - 12), QPointF(plate.right() - 14, plate.bottom() - 12));
    return img;
}

QList<Artwork::Image> drawMixer()
{
    return {
        {QStringLiteral("zantor_ChannelHeaders.png"), channelHeaders()},
        {QStringLiteral("zantor_ChannelStrip.png"), channelStrip()},
        {QStringLiteral("zantor_Detail.png"), pushStrip(QSize(31, 10), 6, QStringLiteral("DETAIL"), QColor(110, 170, 255))},
        {QStringLiteral("zantor_INS_EF.png"), switchStrip(QSize(31, 10), 5, QStringLiteral("INS"), QColor(255, 110, 60))},
        {QStringLiteral("zantor_knob1states.png"), knob1States()},
        {QStringLiteral("zantor_knob2states.png"), knobStrip(36, 29, ArcKind::FromCentre)},
        {QStringLiteral("zantor_MasterStrip.png"), masterStrip()},
        {QStringLiteral("zantor_MuteBtn.png"), switchStrip(QSize(31, 10), 6, QStringLiteral("MUTE"), QColor(255, 200, 40))},
        {QStringLiteral("zantor_SoloBtn.png"), switchStrip(QSize(31, 10), 6, QStringLiteral("SOLO"), QColor(90, 230, 110))},
        {QStringLiteral("zantor_OFF_ZNA.png"), offZnaButton()},
        {QStringLiteral("zantor_SliderKnob.png"), faderThumb(QSize(16, 33), QColor(245, 245, 245))},
        {QStringLiteral("zantor_MasterSliderKnob.png"), faderThumb(QSize(16, 33), QColor(255, 80, 60))},
        {QStringLiteral("zantor_MainMixerView.png"), mixerView()},
    };
}

const Artwork::Registrar registrar("mainlayer", drawMixer);

} // namespace
