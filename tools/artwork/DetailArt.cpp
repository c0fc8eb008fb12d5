// The detail pages' images: the tab buttons, the tab strips and one panel
// picture per tab page. The pictures are drawn from the pages' own cell
// tables, so every display recess, knob well and caption plate lies exactly
// under the control the page builder places there.
#include "ArtLook.h"
#include "Artwork.h"

#include "addons/commondetail/CommonDetailPageTable.h"
#include "addons/partdetail/PartDetailPageTable.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using namespace ArtLook;

enum class Cell { Nothing, End, Hotspot, WideHotspot, NarrowHotspot, Selector, KnobPair, OnOff, NameEditor };

// The same kind numbers as the pages' builders read.
Cell commonCell(uint32_t kind)
{
    switch (kind) {
    case 0: return Cell::Hotspot;
    case 1: return Cell::Selector;
    case 2: case 3: case 4: case 5: return Cell::KnobPair;
    case 6: return Cell::OnOff;
    case 7: return Cell::NameEditor;
    case 9: return Cell::End;
    default: return Cell::Nothing;
    }
}

Cell partCell(uint32_t kind)
{
    switch (kind) {
    case 0: return Cell::NarrowHotspot;
    case 1: return Cell::WideHotspot;
    case 2: case 3: return Cell::KnobPair;
    case 4: return Cell::OnOff;
    case 6: return Cell::End;
    default: return Cell::Nothing;
    }
}

constexpr int kCellW = 76;
constexpr int kCellH = 68;

// The well a knob sits in: a dark ring under the 27 x 27 knob with a scale
// of ticks around it, so the range reads from the panel even between frames.
void drawKnobWell(QPainter &p, QRectF knob)
{
    p.save();
    const QPointF c = knob.center();
    const qreal r = knob.width() / 2 + 1.5;
    QRadialGradient g(c, r);
    g.setColorAt(0.75, QColor(10, 11, 14));
    g.setColorAt(1.0, QColor(10, 11, 14, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.restore();
}

// A cell's module: a raised plate from just above its display to the foot of
// its caption, so controls and caption read as one group.
void drawModule(QPainter &p, QPoint o, qreal width = kCellW - 4)
{
    drawPanel(p, QRectF(o.x() + 2, o.y() + 23, width, 64), 4);
}

void drawCaptionPlate(QPainter &p, QPoint o)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 26, 31));
    p.drawRoundedRect(QRectF(o.x() + 6, o.y() + 69, kCellW - 6, 15), 3, 3);
    p.restore();
}

// A cell whose parameter comes and goes with the effect type: a quiet
// sunken plate, so a type with fewer parameters leaves an even, empty grid.
void drawSlot(QPainter &p, QPoint o)
{
    p.save();
    const QRectF r(o.x() + 2.5, o.y() + 23.5, kCellW - 5, 63);
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(r, 4, 4);
    p.restore();
}

void drawCellArt(QPainter &p, QPoint o, Cell cell, bool hasCaption, bool changing)
{
    if (changing && cell == Cell::KnobPair) {
        drawSlot(p, o);
        return;
    }
    switch (cell) {
    case Cell::KnobPair:
        drawModule(p, o);
        drawInset(p, QRectF(o.x() + 13, o.y() + 26, 58, 13), 2);
        drawKnobWell(p, QRectF(o.x() + 29, o.y() + 38, 27, 27));
        break;
    case Cell::OnOff:
        drawModule(p, o);
        drawInset(p, QRectF(o.x() + 24, o.y() + 44, 35, 14), 2);
        drawCaption(p, QRectF(o.x() + 4, o.y() + 28, kCellW - 8, 12), QStringLiteral("OFF / ON"), 7,
                    Qt::AlignCenter, dimCaptionColour());
        break;
    case Cell::Selector:
        drawModule(p, o, 2 * kCellW - 4);
        drawInset(p, QRectF(o.x() + 4, o.y() + 43, 90, 14), 2);
        drawCaption(p, QRectF(o.x() + 6, o.y() + 27, 86, 12), QStringLiteral("\u25BE SELECT"), 7,
                    Qt::AlignLeft | Qt::AlignVCenter, dimCaptionColour());
        break;
    case Cell::Hotspot:
        drawModule(p, o, 2 * kCellW - 4);
        drawInset(p, QRectF(o.x() + 12, o.y() + 34, 94, 30), 3);
        break;
    case Cell::WideHotspot:
        drawModule(p, o, 96);
        drawInset(p, QRectF(o.x() + 4, o.y() + 42, 90, 15), 2);
        break;
    case Cell::NarrowHotspot:
        drawModule(p, o);
        drawInset(p, QRectF(o.x() + 12, o.y() + 42, 58, 15), 2);
        break;
    case Cell::NameEditor:
        drawModule(p, o, 2 * kCellW - 4);
        drawInset(p, QRectF(o.x() + 4, o.y() + 43, 93, 15), 2);
        break;
    case Cell::Nothing:
    case Cell::End:
        break;
    }
    if (hasCaption && cell != Cell::Nothing)
        drawCaptionPlate(p, o);
}

// A tab page's picture: the panel, a title across the top band and the
// cells' modules from the page's table row.
// changingCells: the option marks cells whose parameter depends on the
// effect type (the common page).
template <size_t N>
QImage pagePicture(int height, const DetailPageCell (&row)[N], int cellLimit, Cell (*kindOf)(uint32_t),
                   const QString &title, bool changingCells)
{
    QImage img = canvas(616, height);
    QPainter p(&img);
    prepare(p);
    QLinearGradient face(0, 0, 0, height);
    face.setColorAt(0, panelColour().lighter(106));
    face.setColorAt(1, panelColour().darker(118));
    p.fillRect(img.rect(), face);
    // Fine brushed lines give the face some texture without noise.
    p.setPen(QPen(QColor(255, 255, 255, 6), 1));
    for (int y = 2; y < height; y += 3)
        p.drawLine(0, y, 616, y);
    drawSectionTitle(p, QRectF(8, 4, 600, 16), title, 9);
    for (int j = 0; j < cellLimit && j < int(N); ++j) {
        const Cell cell = kindOf(row[j].kind);
        if (cell == Cell::End)
            break;
        const QPoint o((j % 8) * kCellW, (j / 8) * kCellH);
        drawCellArt(p, o, cell, row[j].label != nullptr, changingCells && row[j].option != 0);
    }
    // A dark rim all around the page.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(panelDarkColour(), 2));
    p.drawRect(QRectF(1, 0, 614, height - 1));
    return img;
}

QImage tabStrip(const QString &title, bool partNumber)
{
    QImage img = canvas(616, 40);
    QPainter p(&img);
    prepare(p);
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, QColor(22, 24, 29));
    g.setColorAt(1, panelColour());
    p.fillRect(img.rect(), g);
    // The shelf the tabs stand on.
    p.fillRect(QRectF(0, 20, 616, 20), panelColour().lighter(104));
    drawRule(p, 0, 616, 20);
    drawCaption(p, QRectF(10, 4, 160, 14), title, 10, Qt::AlignLeft | Qt::AlignVCenter, captionColour(), false);
    if (partNumber) {
        drawCaption(p, QRectF(120, 11, 50, 16), QStringLiteral("PART"), 8, Qt::AlignRight | Qt::AlignVCenter,
                    dimCaptionColour());
        drawInset(p, QRectF(172, 10, 24, 18), 3);
    }
    drawRule(p, 0, 616, 38);
    return img;
}

// Frames on, off, pressed, as the on/off button reads them.
QImage tabButton(const QString &text)
{
    QImage img = canvas(56, 51);
    QPainter p(&img);
    drawTab(p, QRectF(0, 0, 56, 17), text, TabState::Selected);
    drawTab(p, QRectF(0, 17, 56, 17), text, TabState::Normal);
    drawTab(p, QRectF(0, 34, 56, 17), text, TabState::Pressed);
    return img;
}

QList<Artwork::Image> drawCommonDetail()
{
    QList<Artwork::Image> images;
    const char *tabs[8] = {"ARP", "REVERB", "CHORUS", "M.EQ", "M.EFFECT", "INS SW", "CTRL NO", "NAME"};
    for (int i = 0; i < 8; ++i)
        images.append({QStringLiteral("zantor_Com-%1-TabBtn.png").arg(i), tabButton(QString::fromLatin1(tabs[i]))});
    struct Page
    {
        const char *name;
        int row;
        const char *title;
    };
    const Page pages[] = {
        {"zantor_CommonDetailArpeggiator.png", 0, "ARPEGGIATOR"},
        {"zantor_CommonDetailReverb.png", 1, "REVERB"},
        {"zantor_CommonDetailChorus.png", 2, "CHORUS"},
        {"zantor_CommonDetailMEQ.png", 3, "MASTER EQ"},
        {"zantor_CommonDetailMasterEffect.png", 4, "MASTER EFFECT"},
        {"zantor_CommonDetailInsertionSw.png", 5, "INSERTION EFFECT SWITCHES"},
        {"zantor_CommonDetailControlNumber.png", 6, "CONTROLLER NUMBERS"},
    };
    for (const Page &page : pages)
        images.append({QString::fromLatin1(page.name),
                       pagePicture(359, CommonDetailPageTable[page.row], 40, &commonCell,
                                   QString::fromLatin1(page.title), true)});
    images.append({QStringLiteral("zantor_CommonDetailTab.png"), tabStrip(QStringLiteral("COMMON DETAIL"), false)});
    images.append({QStringLiteral("zantor_knob1states.png"), knob1States()});
    images.append({QStringLiteral("zantor_OFF_ZNA.png"), offZnaButton()});
    return images;
}

QList<Artwork::Image> drawPartDetail()
{
    QList<Artwork::Image> images;
    const char *tabs[7] = {"GENERAL", "NOTE/VEL", "PITCH", "AMP EG", "FILTER", "PART EQ", "RCV SW"};
    for (int i = 0; i < 7; ++i)
        images.append({QStringLiteral("zantor_Prt-%1-TabBtn.png").arg(i), tabButton(QString::fromLatin1(tabs[i]))});
    struct Page
    {
        const char *name;
        int row;
        const char *title;
    };
    const Page pages[] = {
        {"zantor_PartDetailGeneral.png", 0, "GENERAL"},
        {"zantor_PartDetailNoteVelo.png", 1, "NOTE AND VELOCITY LIMITS"},
        {"zantor_PartDetailPitch.png", 2, "PITCH"},
        {"zantor_PartDetailAEG.png", 3, "AMPLITUDE ENVELOPE"},
        {"zantor_PartDetailFEG.png", 4, "FILTER"},
        {"zantor_PartDetailPartEQ.png", 5, "PART EQ"},
        {"zantor_PartDetailRcvSw.png", 6, "RECEIVE SWITCHES"},
    };
    for (const Page &page : pages)
        images.append({QString::fromLatin1(page.name),
                       pagePicture(223, PartDetailPageTable[page.row], 24, &partCell,
                                   QString::fromLatin1(page.title), false)});
    images.append({QStringLiteral("zantor_PartDetailTab.png"), tabStrip(QStringLiteral("PART DETAIL"), true)});
    images.append({QStringLiteral("zantor_knob1states.png"), knob1States()});
    images.append({QStringLiteral("zantor_OFF_ZNA.png"), offZnaButton()});
    return images;
}

const Artwork::Registrar commonDetail("commondetail", &drawCommonDetail);
const Artwork::Registrar partDetail("partdetail", &drawPartDetail);

} // namespace
