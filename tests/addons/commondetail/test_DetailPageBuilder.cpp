// The detail page builder on tables of its own: where a row ends, how many
// cells a row may hold, what each kind creates where, and the captions.
#include "addons/common/DetailPageBuilder.h"
#include "addons/commondetail/CommonDetail.h"
#include "addons/partdetail/PartDetail.h"

#include "appserver/CAppServer.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include <vector>

namespace {

// Counts each knobPairCreated call so a test can check how many knob pairs the builder reported,
// whether or not they carry an address.
struct NoHooks : DetailPageBuilder::Hooks
{
    // The fixture, and so this counter, is made anew for each test, so the count starts at zero in
    // every test. Only the knob-pair test reads it.
    int knobPairs = 0;
    void knobPairCreated(const DetailPageCell &, CTextSlider_KELVA *, CDial_KELVA *) override { ++knobPairs; }
};

class DetailPageBuilderTest : public ::testing::Test
{
protected:
    // Every Instance() taken here is matched by release() in TearDown, so each test takes the
    // server and hands it back once.
    void SetUp() override { m_server = CAppServer::Instance(); }
    void TearDown() override { m_server->release(); }

    // The captions (plain labels) of a frame, in creation order.
    static QList<QLabel *> captions(QFrame &frame)
    {
        // Only direct children are searched, and CLabelDisplay_KELVA widgets are skipped because
        // they are QLabels too. What remains are the captions the builder put on the frame itself.
        QList<QLabel *> found;
        for (QLabel *l : frame.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<CLabelDisplay_KELVA *>(l))
                found.append(l);
        return found;
    }

    CAppServer *m_server = nullptr;
    NoHooks hooks;
};

// The tests compare these addresses to tell the two styles apart. That holds only while style()
// hands back the same object on every call.
const DetailPageBuilder::Style &commonStyle() { return CommonDetailStyle::style(); }
const DetailPageBuilder::Style &partStyle() { return PartDetailStyle::style(); }

TEST_F(DetailPageBuilderTest, ARowEndsAtItsEndKindOrAtTheCellLimit)
{
    struct Case
    {
        const char *what;
        const DetailPageBuilder::Style *style;
        uint32_t endKind;
        int endAt;    // -1: no end marker in the row
        int expected; // cells read
    };
    // The common style ends a row with kind 9 and the part style with kind 6. For "common, no
    // end", all 48 cells are captions up to cellLimit and buttons from there. The builder must
    // stop after 40 cells, make 40 captions and no button.
    const Case cases[] = {
        {"common, end first", &commonStyle(), 9, 0, 0},
        {"common, end at 20", &commonStyle(), 9, 20, 20},
        {"common, 40 cells and the end in the 41st", &commonStyle(), 9, 40, 40},
        {"common, no end: the 41st is never read", &commonStyle(), 9, -1, 40},
        {"part, end first", &partStyle(), 6, 0, 0},
        {"part, end at 8", &partStyle(), 6, 8, 8},
        {"part, no end: 24 cells", &partStyle(), 6, -1, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every cell a caption-only one with a caption; past the limit a cell
        // that would create a button.
        std::vector<DetailPageCell> row(48, DetailPageCell{c.endKind == 9 ? 8u : 5u, "Cap", nullptr, 0});
        // Cells from the style's limit onward would each create an on/off button (common kind 6,
        // part kind 4). If no button shows up, the builder never read past the limit.
        for (size_t j = size_t(c.style->cellLimit); j < row.size(); ++j)
            row[j] = DetailPageCell{c.endKind == 9 ? 6u : 4u, "Beyond", "FEkMixPart/kPartVolume", 0};
        // With endAt 40 in the common style, the end marker replaces the first cell past the
        // limit. The count is 40 either way, so the marker is never reached.
        if (c.endAt >= 0)
            row[size_t(c.endAt)] = DetailPageCell{c.endKind, "End", nullptr, 0};
        QFrame frame;
        // buildRow returns how many cells it read, and each of those caption-only cells gives
        // exactly one caption.
        EXPECT_EQ(DetailPageBuilder::buildRow(&frame, row.data(), *c.style, hooks), c.expected);
        EXPECT_EQ(captions(frame).size(), c.expected);
        EXPECT_TRUE(frame.findChildren<COnOffButton_KELVA *>().isEmpty());
        if (c.expected == 0) {
            // A row that ends at once leaves the frame with no children at all, not even an empty
            // one.
            EXPECT_TRUE(frame.children().isEmpty());
        }
    }
}

TEST_F(DetailPageBuilderTest, EachKindCreatesItsControlsAtTheCellsPlace)
{
    struct Case
    {
        const char *what;
        const DetailPageBuilder::Style *style;
        uint32_t kind;
        int sliders, knobs, buttons, popups, hotspots, editors;
        QRect first; // the first control, relative to the cell origin
    };
    // Kinds 2 and 5 both make a knob pair in the common style. Kinds the style does not name, such
    // as 11 or 200, fall through to caption only. An invalid QRect means there is no control whose
    // place could be checked.
    const Case cases[] = {
        {"common arpeggio display", &commonStyle(), 0, 0, 0, 0, 0, 1, 0, QRect(14, 36, 90, 26)},
        {"common selector", &commonStyle(), 1, 0, 0, 0, 1, 0, 0, QRect(6, 45, 86, 10)},
        {"common knob pair (2)", &commonStyle(), 2, 1, 1, 0, 0, 0, 0, QRect(14, 27, 56, 11)},
        {"common knob pair (5)", &commonStyle(), 5, 1, 1, 0, 0, 0, 0, QRect(14, 27, 56, 11)},
        {"common on/off", &commonStyle(), 6, 0, 0, 1, 0, 0, 0, QRect(26, 46, 31, 10)},
        {"common name editor", &commonStyle(), 7, 0, 0, 0, 0, 0, 1, QRect(6, 45, 89, 11)},
        {"common caption only (8)", &commonStyle(), 8, 0, 0, 0, 0, 0, 0, QRect()},
        {"common caption only (11)", &commonStyle(), 11, 0, 0, 0, 0, 0, 0, QRect()},
        {"common caption only (200)", &commonStyle(), 200, 0, 0, 0, 0, 0, 0, QRect()},
        {"part bank display", &partStyle(), 0, 0, 0, 0, 0, 1, 0, QRect(14, 44, 54, 11)},
        {"part voice display", &partStyle(), 1, 0, 0, 0, 0, 1, 0, QRect(6, 44, 86, 11)},
        {"part knob pair", &partStyle(), 3, 1, 1, 0, 0, 0, 0, QRect(14, 27, 56, 11)},
        {"part on/off", &partStyle(), 4, 0, 0, 1, 0, 0, 0, QRect(26, 46, 31, 10)},
        {"part caption only (5)", &partStyle(), 5, 0, 0, 0, 0, 0, 0, QRect()},
        {"part caption only (8)", &partStyle(), 8, 0, 0, 0, 0, 0, 0, QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cell under test is cell 11: column 3, row 1.
        std::vector<DetailPageCell> row(13, DetailPageCell{c.style == &commonStyle() ? 8u : 5u, nullptr, nullptr, 0});
        row[11] = DetailPageCell{c.kind, "Caption", nullptr, 0};
        // The end marker at index 12 makes buildRow read cells 0 to 11, which is 12 cells.
        row[12] = DetailPageCell{c.style == &commonStyle() ? 9u : 6u, nullptr, nullptr, 0};
        QFrame frame;
        frame.resize(616, 359);
        ASSERT_EQ(DetailPageBuilder::buildRow(&frame, row.data(), *c.style, hooks), 12);
        // Cell 11 lying in column 3 of row 1 means cells run in rows of 8. Pinning its origin lets
        // every expected rect below be given relative to the cell.
        const QPoint o = DetailPageBuilder::cellOrigin(11);
        EXPECT_EQ(o, QPoint(228, 68));
        EXPECT_EQ(frame.findChildren<CTextSlider_KELVA *>().size(), c.sliders);
        EXPECT_EQ(frame.findChildren<CDial_KELVA *>().size(), c.knobs);
        EXPECT_EQ(frame.findChildren<CPopup_KELVA *>().size(), c.popups);
        // Popups are also found when searching for on/off buttons, so they are taken off that
        // count to leave only the plain buttons.
        EXPECT_EQ(frame.findChildren<COnOffButton_KELVA *>().size() - c.popups, c.buttons);
        EXPECT_EQ(frame.findChildren<CHotspotLabel_KELVA *>().size(), c.hotspots);
        EXPECT_EQ(frame.findChildren<QLineEdit *>().size(), c.editors);
        const QObjectList children = frame.children();
        ASSERT_FALSE(children.isEmpty());
        if (c.first.isValid()) {
            // The first child created is the cell's first control. Its rect is offset by the cell
            // origin, e.g. the common selector at (6,45) becomes (234,113).
            EXPECT_EQ(qobject_cast<QWidget *>(children.first())->geometry(), c.first.translated(o));
            if (c.knobs) {
                // In a knob pair the dial sits 29 right and 38 down from the cell origin, at a
                // fixed 27 by 27.
                EXPECT_EQ(frame.findChild<CDial_KELVA *>()->geometry(), QRect(o + QPoint(29, 38), QSize(27, 27)));
            }
        }
        // The caption comes last, under the cell, reaching into the next row.
        auto *caption = qobject_cast<QLabel *>(children.last());
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->geometry(), QRect(o + QPoint(5, 69), QSize(76, 15)));
        EXPECT_EQ(caption->text(), QStringLiteral("Caption"));
        EXPECT_EQ(caption->toolTip(), QStringLiteral("Caption"));
        EXPECT_EQ(caption->alignment(), Qt::AlignCenter);
    }
}

TEST_F(DetailPageBuilderTest, KnobPairsAreBoundAndGetTheirTableOnlyWithAnAddress)
{
    const DetailPageCell row[] = {
        {3, "Bound", "FEkMixPart/kPartCutoff", 5},
        {3, "Unbound", nullptr, 7},
        {6, nullptr, nullptr, 0},
    };
    QFrame frame;
    DetailPageBuilder::buildRow(&frame, row, partStyle(), hooks);
    // The hook fires for both pairs, the bound one and the one without an address.
    EXPECT_EQ(hooks.knobPairs, 2);
    const auto sliders = frame.findChildren<CTextSlider_KELVA *>();
    const auto knobs = frame.findChildren<CDial_KELVA *>();
    ASSERT_EQ(sliders.size(), 2);
    ASSERT_EQ(knobs.size(), 2);
    EXPECT_EQ(sliders[0]->namedAddress(), QStringLiteral("FEkMixPart/kPartCutoff"));
    EXPECT_EQ(knobs[0]->namedAddress(), QStringLiteral("FEkMixPart/kPartCutoff"));
    EXPECT_EQ(sliders[0]->tableId(), 5);
    EXPECT_EQ(knobs[0]->tableId(), 5);
    // Without an address, a control keeps the table id of a freshly built one. The table 7 given
    // in the cell is dropped.
    EXPECT_TRUE(sliders[1]->namedAddress().isEmpty());
    EXPECT_EQ(sliders[1]->tableId(), CTextSlider_KELVA().tableId());
    EXPECT_EQ(knobs[1]->tableId(), CDial_KELVA().tableId());
    // The knob shows the shared 29-frame strip; both take the pointing hand
    // only on the knob.
    EXPECT_EQ(knobs[0]->nSubImages(), 29);
    EXPECT_EQ(knobs[0]->minimum(), 0);
    EXPECT_EQ(knobs[0]->maximum(), 127);
    // Only the dial takes the pointing hand; the slider keeps the arrow.
    EXPECT_EQ(knobs[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(sliders[0]->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DetailPageBuilderTest, OnlyCommonCaptionsWithTheOptionCarryTheirAddressAsName)
{
    // Qt names an object nothing (not "unnamed"): a caption that is not named
    // after its parameter has the empty name, which the common page skips.
    const DetailPageCell row[] = {
        {3, "Param0", "FCkCommonReverb/kRevParam1", 1},
        {4, "Return", "FCkCommonReverb/kRevReturn", 0},
        {9, nullptr, nullptr, 0},
    };
    QFrame common;
    DetailPageBuilder::buildRow(&common, row, commonStyle(), hooks);
    const auto labels = captions(common);
    ASSERT_EQ(labels.size(), 2);
    // Both common cells carry an address, yet only the first caption is named after it. Having an
    // address alone does not name a caption.
    EXPECT_EQ(labels[0]->objectName(), QStringLiteral("FCkCommonReverb/kRevParam1"));
    EXPECT_TRUE(labels[1]->objectName().isEmpty());

    const DetailPageCell partRow[] = {
        {3, "Cutoff", "FEkMixPart/kPartCutoff", 1},
        {6, nullptr, nullptr, 0},
    };
    QFrame part;
    DetailPageBuilder::buildRow(&part, partRow, partStyle(), hooks);
    ASSERT_EQ(captions(part).size(), 1);
    // Part captions are never named after their address, and they take no keyboard focus.
    EXPECT_TRUE(captions(part)[0]->objectName().isEmpty());
    EXPECT_EQ(captions(part)[0]->focusPolicy(), Qt::NoFocus);
}

TEST_F(DetailPageBuilderTest, HiddenButtonIsNamedUnfocusableAndHidden)
{
    const DetailPageCell row[] = {{10, nullptr, nullptr, 0}, {9, nullptr, nullptr, 0}};
    QFrame frame;
    frame.show();
    DetailPageBuilder::buildRow(&frame, row, commonStyle(), hooks);
    // Common kind 10 creates an on/off button named "DummyButton" that stays hidden, takes no
    // focus and has no address.
    auto *button = frame.findChild<COnOffButton_KELVA *>(QStringLiteral("DummyButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(button->namedAddress().isEmpty());
}

TEST_F(DetailPageBuilderTest, BuildingStopsAtTheFirstStackPageWithoutAFrame)
{
    QStackedWidget stack;
    for (int i = 0; i < 7; ++i) {
        auto *page = new QWidget(&stack);
        // Page 3 gets no frame. Every other page holds one frame for the builder to fill.
        if (i != 3)
            new QFrame(page);
        stack.addWidget(page);
    }
    const DetailPageCell table[7][2] = {
        {{8, "A", nullptr, 0}, {9, nullptr, nullptr, 0}}, {{8, "B", nullptr, 0}, {9, nullptr, nullptr, 0}},
        {{8, "C", nullptr, 0}, {9, nullptr, nullptr, 0}}, {{8, "D", nullptr, 0}, {9, nullptr, nullptr, 0}},
        {{8, "E", nullptr, 0}, {9, nullptr, nullptr, 0}}, {{8, "F", nullptr, 0}, {9, nullptr, nullptr, 0}},
        {{8, "G", nullptr, 0}, {9, nullptr, nullptr, 0}},
    };
    // The table is read as 7 rows of 2 cells each. Building stops at page 3, which has no frame,
    // so 3 pages are built.
    EXPECT_EQ(DetailPageBuilder::buildPages(&stack, &table[0][0], 2, 7, commonStyle(), hooks), 3);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        auto *frame = stack.widget(i)->findChild<QFrame *>();
        if (!frame)
            continue;
        // Pages 4 to 6 have frames but stay empty. Building stops at the first frameless page
        // instead of skipping over it.
        EXPECT_EQ(frame->findChildren<QLabel *>().size(), i < 3 ? 1 : 0);
    }
}

} // namespace
