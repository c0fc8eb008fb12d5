/*
 * Builds the detail pages' controls from static cell tables. buildPages finds each stack page's
 * frame and hands it one table row. buildRow turns each cell's kind, through the page's Style,
 * into a control group at the cell's grid origin, and Hooks returns each created control to the
 * page before the cell's caption is made. The builder keeps no state; what it makes is parented to
 * the page frame.
 */
#include "addons/common/DetailPageBuilder.h"

#include "utilities/WidgetHelpers.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

const QColor kCyan(0, 255, 255);

// Light text on black: the displays, text sliders and selectors of a cell.
void setDisplayColours(QWidget *w, const QColor &ink = kCyan, const QColor &paper = Qt::black)
{
    // The same ink and paper go into the active, inactive and disabled groups, so a display keeps
    // these colours when its window loses focus or it is disabled, as far as the palette decides
    // them.
    QPalette pal = w->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, paper);
        pal.setColor(group, QPalette::WindowText, ink);
        pal.setColor(group, QPalette::Base, paper);
        pal.setColor(group, QPalette::Text, ink);
        pal.setColor(group, QPalette::Button, paper);
        pal.setColor(group, QPalette::ButtonText, ink);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

CHotspotLabel_KELVA *createHotspot(QFrame *frame, const QRect &at)
{
    auto *label = new CHotspotLabel_KELVA(frame);
    label->setGeometry(at);
    // The hot spot covers the whole label in its own coordinates: a 90 by 26 label answers clicks
    // over (0, 0, 90, 26).
    label->setHotSpot(QRect(0, 0, at.width(), at.height()));
    setDisplayColours(label);
    label->setFocusColor(kCyan);
    label->setInverseColorOnFocus(true);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

COnOffButton_KELVA *createOnOff(QFrame *frame, QPoint o, const char *address)
{
    auto *button = new COnOffButton_KELVA(frame);
    // The switch sits 26 right of and 46 below the cell origin; a null address leaves it without a
    // named address.
    button->setGeometry(o.x() + 26, o.y() + 46, 31, 10);
    button->setCombinedImage(NS_Utilities::loadPixmap(QStringLiteral("zantor_OFF_ZNA.png")));
    button->setnSubImages(5);
    button->setFocusColor(Qt::black);
    button->setInvertedLogic(true);
    button->setCursor(Qt::PointingHandCursor);
    if (address)
        button->setNamedAddress(QString::fromLatin1(address));
    return button;
}

} // namespace

QLabel *DetailPageBuilder::createCaption(QFrame *frame, QPoint o, const DetailPageCell &cell, const Style &style)
{
    auto *caption = new QLabel(frame);
    // Placed 5 right of and 69 below the cell origin: in cell 10, at (152, 68), the caption lands
    // at (157, 137).
    caption->setGeometry(o.x() + 5, o.y() + 69, 76, 15);
    // The frame's picture shows through: the caption paints no background.
    caption->setAutoFillBackground(false);
    const QString text = QString::fromLatin1(cell.label);
    caption->setText(text);
    caption->setAlignment(Qt::AlignCenter);
    caption->setToolTip(text);
    caption->setFocusPolicy(Qt::NoFocus);
    // A named caption is the one the common page renames after its
    // parameter; every other caption keeps the empty name.
    if (style.namedCaptions && cell.option != 0 && cell.namedAddress)
        caption->setObjectName(QString::fromLatin1(cell.namedAddress));
    return caption;
}

int DetailPageBuilder::buildRow(QFrame *frame, const DetailPageCell *row, const Style &style, Hooks &hooks)
{
    // j outlives the loop and is the count returned. Cells are read by index with no other bound,
    // so a row must hold cellLimit cells unless a cell whose kind maps to End comes earlier.
    int j = 0;
    for (; j < style.cellLimit; ++j) {
        const DetailPageCell &cell = row[j];
        const Control control = style.control(cell.kind);
        if (control == Control::End)
            break;
        // Cell j sits in column j % 8 and grid line j / 8: cell 10 starts at (2 * 76, 1 * 68) =
        // (152, 68).
        const QPoint o = cellOrigin(j);
        // A null address becomes an empty string here, but each control below is named only when
        // the cell has an address.
        const QString address = cell.namedAddress ? QString::fromLatin1(cell.namedAddress) : QString();
        switch (control) {
        case Control::ArpDisplay:
            // Hot-spot kinds report their Control rather than the cell, so the page tells the
            // arpeggio, bank and voice labels apart by it.
            hooks.hotspotCreated(control, createHotspot(frame, QRect(o.x() + 14, o.y() + 36, 90, 26)));
            break;
        case Control::BankDisplay:
            hooks.hotspotCreated(control, createHotspot(frame, QRect(o.x() + 14, o.y() + 44, 54, 11)));
            break;
        case Control::VoiceDisplay:
            hooks.hotspotCreated(control, createHotspot(frame, QRect(o.x() + 6, o.y() + 44, 86, 11)));
            break;
        case Control::Selector: {
            auto *popup = new CPopup_KELVA(frame);
            popup->setGeometry(o.x() + 6, o.y() + 45, 86, 10);
            setDisplayColours(popup);
            popup->setEnableFocusRect(true);
            popup->setLabelSizeToContents(true);
            popup->setGrouping(false);
            popup->setGreyOnDisable(true);
            popup->setButtonTextColor(kCyan);
            QFont font = popup->font();
            font.setPointSize(7);
            popup->setFont(font);
            popup->setCursor(Qt::PointingHandCursor);
            if (cell.namedAddress)
                popup->setNamedAddress(address);
            hooks.selectorCreated(cell, popup);
            break;
        }
        case Control::KnobPair: {
            auto *slider = new CTextSlider_KELVA(frame);
            slider->setGeometry(o.x() + 14, o.y() + 27, 56, 11);
            setDisplayColours(slider);
            slider->setFormatLabel(QStringLiteral("%3.2f"));
            slider->setRangeDiv(1);
            slider->setClickStepping(true);
            slider->setUseTableId(true);
            slider->setEnableFocusRect(true);
            auto *knob = new CDial_KELVA(frame);
            knob->setGeometry(o.x() + 29, o.y() + 38, 27, 27);
            // The knob's range is 0 to 127; the slider above it formats the value with %3.2f and
            // reads it through its table id.
            knob->setRange(0, 127);
            // Frames first, transparency last: the knob's mask is made once,
            // from one frame rather than the whole strip.
            knob->setnSubImages(29);
            knob->setCombinedImage(NS_Utilities::loadPixmap(QStringLiteral("zantor_knob1states.png")));
            knob->setTransparent(true);
            knob->setFocusColor(QColor(155, 255, 255));
            knob->setCursor(Qt::PointingHandCursor);
            if (cell.namedAddress) {
                // With tableIdFromOption the cell's option is the table id, otherwise 0; both
                // controls of the pair get the same address and table id, so they show one
                // parameter.
                const int table = style.tableIdFromOption ? int(cell.option) : 0;
                slider->setNamedAddress(address);
                slider->setTableId(table);
                knob->setNamedAddress(address);
                knob->setTableId(table);
            }
            hooks.knobPairCreated(cell, slider, knob);
            break;
        }
        case Control::OnOff:
            hooks.onOffCreated(cell, createOnOff(frame, o, cell.namedAddress));
            break;
        case Control::NameEditor: {
            auto *editor = new QLineEdit(frame);
            editor->setGeometry(o.x() + 6, o.y() + 45, 89, 11);
            setDisplayColours(editor);
            editor->setMaxLength(10);
            editor->setFrame(false);
            hooks.nameEditorCreated(editor);
            break;
        }
        case Control::HiddenButton: {
            // A hidden switch with no address and no focus; no hook is called for it.
            auto *button = new COnOffButton_KELVA(frame, "DummyButton");
            button->setObjectName(QStringLiteral("DummyButton"));
            button->setFocusPolicy(Qt::NoFocus);
            button->setNamedAddress(QString());
            button->hide();
            break;
        }
        case Control::Nothing:
        case Control::End:
            break;
        }
        // The caption follows the hook call, for every control kind including Nothing, whenever
        // the cell has a label.
        if (cell.label)
            createCaption(frame, o, cell, style);
    }
    return j;
}

int DetailPageBuilder::buildPages(QStackedWidget *stack, const DetailPageCell *table, int rowStride, int rowCount,
                                  const Style &style, Hooks &hooks)
{
    // A null stack or table builds nothing and reports 0 pages.
    if (!stack || !table)
        return 0;
    for (int i = 0; i < rowCount; ++i) {
        // Page i reads row i, starting at cell i * rowStride: with a stride of 40, page 2 starts
        // at cell 80.
        QWidget *page = stack->widget(i);
        if (!page)
            return i;
        const QObjectList &children = page->children();
        // Only the first child is checked; a page whose first child is not a QFrame stops the
        // build at that page.
        QFrame *frame = children.isEmpty() ? nullptr : qobject_cast<QFrame *>(children.first());
        if (!frame)
            return i;
        buildRow(frame, table + i * rowStride, style, hooks);
    }
    return rowCount;
}
