// Knob, slider base and fader on the fake memory: what user input writes,
// what memory changes show without being written back, frames and travel.
#include "WidgetTestSupport.h"

#include "interfaces/IGenericEditorPluginInterface.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <thread>

namespace {

// A stand-in for an editor page: the wheel hands the focus to it.
class Page : public QWidget, public IEditorExtensions
{
public:
    // StrongFocus lets the page take the focus that the wheel test expects to end up here, and
    // 300x300 keeps the knobs placed at 50..150 inside it.
    Page() { setFocusPolicy(Qt::StrongFocus); resize(300, 300); }
    KRESULT ppd_save(QVariant *) override { return 0; }
    KRESULT ppd_load(const QVariant *) override { return 0; }
    KRESULT EX_postInitialize(IMemAPI *) override { return 0; }
    // Only the module query reports failure; the other three hooks report 0, so the page offers no
    // module.
    KRESULT EX_module(IGenericEditorPluginInterface **) override { return KResult::Fail; }
};

// Sends one wheel event at the widget's centre with an angle delta of (0, delta) and no pixel
// delta. A delta of 120 is one usual notch, so 40 is a third of a notch.
void wheel(QWidget *w, int delta)
{
    const QPoint at(w->width() / 2, w->height() / 2);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the caller can check the value on the next line without
    // running the event loop.
    QCoreApplication::sendEvent(w, &e);
}

class KnobTest : public WidgetTest
{
protected:
    // The order matters: range and value are set quietly before the knob exists, then it is bound,
    // then the log is cleared. Every test therefore starts with 2/3/1 at 64 in 0..127 and a log
    // that holds only what the test body causes.
    void SetUp() override
    {
        WidgetTest::SetUp();
        api.setRange(2, 3, 1, 0, 127);
        api.setValueQuietly(2, 3, 1, 64);
        knob = new CDial_KELVA(&page);
        knob->setGeometry(50, 50, 100, 100);
        knob->setNamedAddress(QStringLiteral("2/3/1"));
        bind(api, knob);
        api.m_log.clear();
    }
    void TearDown() override
    {
        // Deleting the knob first removes it from the page's children, so the page member does not
        // delete it a second time when it is destroyed.
        delete knob;
        WidgetTest::TearDown();
    }
    WidgetMemAPI api;
    Page page;
    CDial_KELVA *knob = nullptr;
};

TEST_F(KnobTest, BindingShowsTheValueAndWritesNothing)
{
    EXPECT_EQ(knob->value(), 64);
    EXPECT_EQ(knob->minimum(), 0);
    EXPECT_EQ(knob->maximum(), 127);
    EXPECT_TRUE(api.m_log.isEmpty());
}

TEST_F(KnobTest, KeysWriteOneLineOrPageStep)
{
    // Arrow keys move by one and page keys by ten (64 to 74 and 54). The last two cases check the
    // ends: Up at 127 stays 127, and PageDown from 5 stops at 0 instead of -5.
    struct Case { int key; int start; int expected; } cases[] = {
        {Qt::Key_Right, 64, 65}, {Qt::Key_Up, 64, 65}, {Qt::Key_Left, 64, 63}, {Qt::Key_Down, 64, 63},
        {Qt::Key_PageUp, 64, 74}, {Qt::Key_PageDown, 64, 54}, {Qt::Key_Up, 127, 127}, {Qt::Key_PageDown, 5, 0},
    };
    for (const Case &c : cases) {
        api.store(2, 3, 1, c.start);
        api.m_log.clear();
        QTest::keyClick(knob, Qt::Key(c.key));
        EXPECT_EQ(knob->value(), c.expected) << c.key;
        // When a key leaves the value unchanged, as Up at 127 does, no write is expected;
        // otherwise exactly one "address=value" line is expected.
        const QStringList expected = c.expected == c.start ? QStringList()
                                                           : QStringList{QStringLiteral("2/3/1=%1").arg(c.expected)};
        EXPECT_EQ(api.m_log, expected) << c.key << " from " << c.start;
    }
}

TEST_F(KnobTest, MemoryChangesMoveTheKnobWithoutWriteBack)
{
    QSignalSpy texts(knob, &CDial_KELVA::textualValueChange);
    // The log records each store made by the memory itself, so these two entries are all of it;
    // the knob adds no write of its own.
    api.store(2, 3, 1, 10);
    api.store(2, 3, 1, 0);
    EXPECT_EQ(knob->value(), 0);
    EXPECT_EQ(api.m_log, (QStringList{"2/3/1=10", "2/3/1=0"}));
    EXPECT_GE(texts.count(), 2);
    // Outside the new range the value is clamped, and still not written.
    api.setRange(2, 3, 1, 20, 100);
    // The ProxyChanged notification makes the knob read the new range. Its shown value clamps from
    // 0 to the new minimum 20, while the memory keeps 0.
    knob->process(nullptr, ProxyChanged, 0);
    EXPECT_EQ(knob->value(), 20);
    EXPECT_EQ(api.value(2, 3, 1), 0);
}

TEST_F(KnobTest, ResetsAndPastesAreWrittenBack)
{
    api.m_defaults.insert(FakeMemAPI::addr(2, 3, 1), 100);
    // With a default of 100 registered for this address, a reset writes 100 back through the
    // memory.
    knob->process(nullptr, ProxyReset, 0);
    EXPECT_EQ(api.m_log, QStringList{"2/3/1=100"});
    // No alternative default: the plain one.
    api.store(2, 3, 1, 3);
    api.m_log.clear();
    // No alternative default is registered, so the alternative reset is expected to write the
    // plain default 100 as well.
    knob->process(nullptr, ProxyResetAlt, 0);
    EXPECT_EQ(api.m_log, QStringList{"2/3/1=100"});

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The QDataStream's address travels through the byte-pointer argument. The enclosing scope
        // ends the writing stream before the record's size, 10 bytes, is checked.
        knob->process(reinterpret_cast<const Q_UINT8 *>(&out), ProxyCopy, 0);
    }
    EXPECT_EQ(bytes.size(), 10);
    api.store(2, 3, 1, 7);
    api.m_log.clear();
    QDataStream in(bytes);
    // The first paste goes to a memory that does not accept the record, and nothing is written.
    knob->process(reinterpret_cast<const Q_UINT8 *>(&in), ProxyPaste, 0);
    EXPECT_TRUE(api.m_log.isEmpty()) << "the memory did not take the record";
    // With m_identical set, the same record is accepted and writes 100, the value at copy time,
    // not the 7 stored since.
    api.m_identical = 1;
    QDataStream again(bytes);
    knob->process(reinterpret_cast<const Q_UINT8 *>(&again), ProxyPaste, 0);
    EXPECT_EQ(api.m_log, QStringList{"2/3/1=100"});
}

TEST_F(KnobTest, NotificationsOffTheGuiThreadGiveOneDeferredUpdate)
{
    QSignalSpy texts(knob, &CDial_KELVA::textualValueChange);
    // The writer thread stores 1..10 away from the GUI thread. The knob must stay at 64 until
    // deliver() runs the posted work, and it is then expected to show 10 with a single text
    // signal, not ten.
    std::thread writer([this] {
        for (int v = 1; v <= 10; ++v)
            api.store(2, 3, 1, v);
    });
    writer.join();
    EXPECT_EQ(knob->value(), 64) << "the widget is not touched off its thread";
    EXPECT_EQ(texts.count(), 0);
    deliver();
    EXPECT_EQ(knob->value(), 10);
    EXPECT_EQ(texts.count(), 1);
    // The ten log entries are the writer's own stores.
    EXPECT_EQ(api.m_log.size(), 10) << "nothing written back";
}

TEST_F(KnobTest, TextsNameTheParameterTheChannelOffsetAndADisplayValueFromZero)
{
    QSignalSpy texts(knob, &CDial_KELVA::textualValueChange);
    // The expected texts show: k is the table id, c is the channel offset plus the address's last
    // part (3 + 1 = 4), v is the value, and e and p are the address's first and second parts (2
    // and 3).
    knob->setTableId(4);
    knob->m_channelOffset = 3;
    api.store(2, 3, 1, 70);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("k4 c4 v70 f0 e2 p3"));

    // A negative minimum: the display table counts from 0 (with tableId >= 0).
    api.setRange(2, 3, 1, -64, 63);
    api.store(2, 3, 1, -60);
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("k4 c4 v4 f0 e2 p3"));
    // With a negative table id, the raw value -61 is shown instead.
    knob->setTableId(-3);
    api.store(2, 3, 1, -61);
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("k-3 c4 v-61 f0 e2 p3"));

    // In alt-address mode the expected texts are OFF at the minimum -64 and ON at 0.
    knob->changeAltAddressMode(true);
    api.store(2, 3, 1, -64);
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("OFF"));
    api.store(2, 3, 1, 0);
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("ON"));
}

TEST_F(KnobTest, HighResolutionWheelDeltasAddUp)
{
    // Deltas add up in units of 120. Two 40s make 80, which gives no step, and three make one
    // step. 60 - 20 + 80 = 120 is one step, eight 15s are one step, and -240 is two steps down to
    // 62.
    struct Case { QList<int> deltas; int expected; } cases[] = {
        {{120}, 65}, {{-240}, 62}, {{40, 40}, 64}, {{40, 40, 40}, 65}, {{60, -20, 80}, 65}, {{15, 15, 15, 15, 15, 15, 15, 15}, 65},
    };
    for (const Case &c : cases) {
        // Each case uses a new knob so that a partial delta left over from an earlier case cannot
        // add to this one.
        CDial_KELVA fresh(&page);
        fresh.setGeometry(0, 0, 50, 50);
        fresh.setNamedAddress(QStringLiteral("2/3/1"));
        // Stored before binding so that the new knob starts at 64. Only the value is checked
        // afterwards, not the log.
        api.store(2, 3, 1, 64);
        bind(api, &fresh);
        for (int d : c.deltas)
            wheel(&fresh, d);
        EXPECT_EQ(fresh.value(), c.expected) << c.deltas.size() << " deltas";
        EXPECT_EQ(api.value(2, 3, 1), c.expected);
    }
}

TEST_F(KnobTest, TheWheelHandsTheFocusToThePage)
{
    // The page must be shown and active before a child can hold the focus. The assertion stops the
    // test where the window never becomes active.
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    knob->setFocus();
    ASSERT_TRUE(knob->hasFocus());
    wheel(knob, 120);
    EXPECT_EQ(QApplication::focusWidget(), &page);
}

TEST_F(KnobTest, TextsWhileSignalsAreBlockedComeOnceLater)
{
    QSignalSpy texts(knob, &CDial_KELVA::textualValueChange);
    // Stores made while signals are blocked emit no text. After unblocking, one deferred delivery
    // is expected to carry only the latest value, 21.
    knob->blockSignals(true);
    api.store(2, 3, 1, 20);
    api.store(2, 3, 1, 21);
    knob->blockSignals(false);
    EXPECT_EQ(texts.count(), 0);
    deliver();
    ASSERT_EQ(texts.count(), 1);
    // k0 is the default table id, and c1 is offset 0 plus address part 1.
    EXPECT_EQ(texts.at(0).at(0).toString(), QStringLiteral("k0 c1 v21 f0 e2 p3"));
    // Still blocked when the delivery comes: dropped, not posted again and again.
    knob->blockSignals(true);
    api.store(2, 3, 1, 22);
    // The second deliver() checks that a text dropped while blocked is not posted again, so the
    // count stays at 1.
    deliver();
    deliver();
    knob->blockSignals(false);
    EXPECT_EQ(texts.count(), 1);
}

TEST_F(KnobTest, FramesFollowTheValueInvertedAndDisabled)
{
    // Pages give the strip before the knob is first shown.
    delete knob;
    knob = new CDial_KELVA(&page);
    // The frame count is given before the strip, so the 20x100 image is cut into five 20x20
    // frames; the assertion shows the knob takes one frame's size.
    knob->setnSubImages(5);
    knob->setCombinedImage(solidStrip(1, 5, QSize(20, 20)));
    knob->setNamedAddress(QStringLiteral("2/3/1"));
    bind(api, knob);
    ASSERT_EQ(knob->size(), QSize(20, 20));
    const QPoint mid(10, 10);
    // Without a disabled row, values 0, 64 and 127 map to rows 0, 2 and 4 (64 of 127 is about half
    // of four steps). With row 0 reserved for disabled, values use rows 1..4. Inverting swaps the
    // ends, so 0 shows row 4.
    struct Case { int value; bool inverted; int disabledRow; int expectedRow; } cases[] = {
        {0, false, -1, 0}, {127, false, -1, 4}, {64, false, -1, 2}, {0, false, 0, 1}, {127, false, 0, 4},
        {0, true, 0, 4}, {127, true, 0, 1}, {0, true, -1, 4},
    };
    for (const Case &c : cases) {
        knob->setInverted(c.inverted);
        knob->setdisabledImageIndex(c.disabledRow);
        api.store(2, 3, 1, c.value);
        EXPECT_EQ(rowAt(knob, mid, 5), c.expectedRow) << c.value << " inverted " << c.inverted;
    }
    knob->setdisabledImageIndex(0);
    // When disabled with a disabled row, that row is shown. With no disabled row, the frame is
    // expected to be drawn in grey, with equal red, green and blue.
    knob->setEnabled(false);
    EXPECT_EQ(rowAt(knob, mid, 5), 0);
    knob->setdisabledImageIndex(-1);
    const QRgb grey = pixelAt(knob, mid);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
}

TEST_F(KnobTest, ASingleValueRangeDrawsItsFirstFrame)
{
    // A range of 5..5 has zero span, and the first of the three frames is expected.
    api.setRange(2, 3, 1, 5, 5);
    api.store(2, 3, 1, 5);
    delete knob;
    knob = new CDial_KELVA(&page);
    knob->setnSubImages(3);
    knob->setCombinedImage(solidStrip(1, 3, QSize(10, 10)));
    knob->setNamedAddress(QStringLiteral("2/3/1"));
    bind(api, knob);
    ASSERT_EQ(knob->size(), QSize(10, 10));
    EXPECT_EQ(rowAt(knob, QPoint(5, 5), 3), 0);
}

TEST_F(KnobTest, CircularDragFollowsThePointerAndStopsAtTheEnd)
{
    // A range of 0..270 gives one unit per degree of the knob's travel, and 135 points straight
    // up. (50, 10) is the top of the 100x100 knob.
    api.setRange(2, 3, 1, 0, 270);
    api.store(2, 3, 1, 135); // pointing up
    api.m_log.clear();
    QSignalSpy pressed(knob, &CDial_KELVA::dialPressed);
    QSignalSpy released(knob, &CDial_KELVA::dialReleased);
    // A click without a move changes nothing.
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    EXPECT_TRUE(api.m_log.isEmpty());

    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    // (90, 50) is three o'clock, 90 degrees clockwise from the top, so 135 + 90 = 225.
    QTest::mouseMove(knob, QPoint(90, 50)); // a quarter turn clockwise
    EXPECT_EQ(knob->value(), 225);
    // Six o'clock would be 315 degrees, beyond the end at 270, so the value stops at 270.
    QTest::mouseMove(knob, QPoint(50, 90)); // past the end
    EXPECT_EQ(knob->value(), 270);
    // Nine o'clock lies across the gap at the bottom between the end and the start, so the value
    // must not jump back to the low end.
    QTest::mouseMove(knob, QPoint(10, 50));
    EXPECT_EQ(knob->value(), 270) << "a jump across the dead zone is not followed";
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
    EXPECT_EQ(api.m_log, (QStringList{"2/3/1=225", "2/3/1=270"}));
    // Shift or the right button never start a drag.
    const int presses = pressed.count();
    QTest::mousePress(knob, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 10));
    QTest::mousePress(knob, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(pressed.count(), presses);
}

TEST_F(KnobTest, LinearDragStepsByPixelsScaledForLargeRanges)
{
    // The vertical mode is shared by all knobs, so it is switched off again at the end so that
    // other tests keep circular dragging.
    CDial_KELVA::setVerticalMode(true);
    // With 0..127 each pixel is one unit: up or right raises and down lowers. With 0..1023 one
    // pixel up is expected to give +7 and two pixels down -15.
    struct Case { int hi; int dy; int dx; int expectedChange; } cases[] = {
        {127, -1, 0, 1}, {127, 3, 0, -3}, {127, 0, 2, 2}, {1023, -1, 0, 7}, {1023, 2, 0, -15},
    };
    for (const Case &c : cases) {
        api.setRange(2, 3, 1, 0, c.hi);
        api.store(2, 3, 1, 64);
        // The notification makes the knob take the new range, and the value 64 stored just before.
        knob->process(nullptr, ProxyChanged, 0);
        QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        // The first one-pixel move is not part of the expectation; each change is measured from y
        // = 51.
        QTest::mouseMove(knob, QPoint(50, 51));
        QTest::mouseMove(knob, QPoint(50 + c.dx, 51 + c.dy));
        QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, QPoint(50 + c.dx, 51 + c.dy));
        EXPECT_EQ(knob->value(), 64 + c.expectedChange) << c.hi << " " << c.dy << " " << c.dx;
        EXPECT_EQ(api.value(2, 3, 1), 64 + c.expectedChange);
    }
    CDial_KELVA::setVerticalMode(false);
}

// The drag mode is set where the add-on starts, on the host's connecting
// thread, while knobs already drag on the GUI thread (a race that
// ThreadSanitizer reports).
TEST_F(KnobTest, DragModeSetOnAnotherThreadWhileAKnobIsDragged)
{
    std::atomic<bool> stop{false};
    std::thread starter([&] {
        while (!stop.load())
            CDial_KELVA::setVerticalMode(false);
    });
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    // The pointer moves right and down from the top, a clockwise path, while the other thread
    // keeps writing the mode.
    for (int x = 50; x <= 90; x += 4)
        QTest::mouseMove(knob, QPoint(x, 10 + (x - 50) / 2));
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, QPoint(90, 30));
    stop = true;
    starter.join();
    EXPECT_FALSE(CDial_KELVA::verticalMode());
    EXPECT_GT(knob->value(), 64) << "dragged clockwise from the top";
}

TEST_F(KnobTest, TypedNumbersGoThroughTheTable)
{
    knob->setTableId(9);
    // The typed number is converted through table 9; the memory records the request and stores 73
    // for 7.3.
    knob->acceptNum(7.3);
    EXPECT_EQ(api.floatAsked, QList<int>{9});
    EXPECT_EQ(api.value(2, 3, 1), 73);
}

TEST_F(KnobTest, AnUnboundKnobDoesNothing)
{
    // This knob has no address and no binding, so none of these calls may reach the memory log.
    CDial_KELVA loose;
    loose.process(nullptr, ProxyChanged, 0);
    loose.process(nullptr, ProxyReset, 0);
    loose.acceptNum(3);
    QTest::keyClick(&loose, Qt::Key_Up);
    EXPECT_TRUE(api.m_log.isEmpty());
}

// --- slider base ---------------------------------------------------------------

// The base as a plain (unbound) slider.
class PlainSlider : public CSlider_KELVA
{
public:
    // The tests rely on this slider starting at 50 with a page step of 10.
    PlainSlider() : CSlider_KELVA(0, 100, 10, 50, Qt::Horizontal)
    {
        resize(200, 24);
        show();
    }
    // Both hooks are overridden plainly: no flipping, table 0.
    int applyFlipedTransformation(int v, int, int) override { return v; }
    int tableId() override { return 0; }
};

TEST_F(WidgetTest, APlainSliderPagesAndRepeatsUntilRelease)
{
    PlainSlider slider;
    const QRect thumb = slider.sliderRect();
    // A point 20 pixels right of the thumb, kept inside the widget, so the press lands on the
    // groove and not on the thumb.
    const QPoint right(std::min(slider.width() - 2, thumb.right() + 20), thumb.center().y());
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, right);
    EXPECT_EQ(slider.value(), 60) << "one page at once";
    // Holding the button is expected to keep paging; the wait allows up to ten seconds for a
    // second page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider.value() >= 70; }, 10000)) << "then it repeats";
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, right);
    const int released = slider.value();
    // A quarter second after release, the value must not have moved, so the repeat has stopped.
    QTest::qWait(250);
    EXPECT_EQ(slider.value(), released) << "and stops at the release";
}

TEST_F(WidgetTest, WithoutTrackingTheValueFollowsOnRelease)
{
    PlainSlider slider;
    // Without tracking, value() stays at 50 while sliderValue() follows the drag, and sliderMoved
    // still fires. The release commits sliderValue() to value().
    slider.setTracking(false);
    QSignalSpy moved(&slider, &CSlider_KELVA::sliderMoved);
    const QPoint grip = slider.sliderRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(&slider, grip + QPoint(40, 0));
    EXPECT_EQ(slider.value(), 50);
    EXPECT_GT(slider.sliderValue(), 50);
    EXPECT_GE(moved.count(), 1);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, grip + QPoint(40, 0));
    EXPECT_EQ(slider.value(), slider.sliderValue());
    EXPECT_GT(slider.value(), 50);
}

// --- fader -------------------------------------------------------------------

class FaderTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        api.setRange(4, 1, 2, 0, 127);
        api.setValueQuietly(4, 1, 2, 100);
        // The fader is set up for address 4/1/2 at 100 in 0..127, with a two-frame thumb of 20x10.
        fader = new CFader_KELVA(&page);
        fader->setThumbImage(solidStrip(1, 2, QSize(20, 10)));
        fader->setnSubImages(2);
        // 137 - 10 = 127 pixels of travel, one pixel per unit.
        fader->setGeometry(10, 10, 20, 137); // 127 pixels of travel
        // Flipping puts the maximum at the top: thumb position = 127 - value, so 100 sits at 27.
        fader->setFlipValues(true);
        fader->setNamedAddress(QStringLiteral("4/1/2"));
        bind(api, fader);
        api.m_log.clear();
    }
    void TearDown() override
    {
        delete fader;
        WidgetTest::TearDown();
    }
    WidgetMemAPI api;
    Page page;
    CFader_KELVA *fader = nullptr;
};

TEST_F(FaderTest, FlippedTravelPutsTheMaximumAtTheTop)
{
    ASSERT_EQ(fader->available(), 127);
    EXPECT_EQ(fader->value(), 100);
    EXPECT_EQ(fader->thumbPosition(), 27);
    api.store(4, 1, 2, 127);
    EXPECT_EQ(fader->thumbPosition(), 0);
    api.store(4, 1, 2, 0);
    EXPECT_EQ(fader->thumbPosition(), 127);
    EXPECT_EQ(api.m_log.size(), 2) << "memory changes are not written back";
}

TEST_F(FaderTest, AFlippedRangeAcrossZeroStaysInRange)
{
    // For each range, including one across zero and one wholly negative, the flip must stay in
    // range, undo itself, and send lo to hi.
    for (auto [lo, hi] : {std::pair{-64, 63}, std::pair{1, 127}, std::pair{-20, -10}}) {
        for (int v : {lo, lo + 1, (lo + hi) / 2, hi}) {
            const int f = fader->applyFlipedTransformation(v, lo, hi);
            EXPECT_GE(f, lo);
            EXPECT_LE(f, hi);
            EXPECT_EQ(fader->applyFlipedTransformation(f, lo, hi), v);
        }
        EXPECT_EQ(fader->applyFlipedTransformation(lo, lo, hi), hi);
    }
    api.setRange(4, 1, 2, -64, 63);
    api.store(4, 1, 2, 63);
    fader->process(nullptr, ProxyChanged, 0);
    EXPECT_EQ(fader->thumbPosition(), 0);
    // Starting at the top with 63, one notch down is one page step: 63 - 10 = 53.
    wheel(fader, -120); // down: toward the bottom, the minimum, by a page step
    EXPECT_EQ(fader->value(), 53);
    EXPECT_EQ(api.value(4, 1, 2), 53);
}

TEST_F(FaderTest, KeysAndWheelWriteWhatTheyShow)
{
    // On this flipped fader Home goes to 127 and End to 0; Left does nothing.
    struct Case { int key; int start; int expected; } cases[] = {
        {Qt::Key_Up, 100, 101}, {Qt::Key_Down, 100, 99}, {Qt::Key_PageUp, 100, 110}, {Qt::Key_PageDown, 100, 90},
        {Qt::Key_Home, 100, 127}, {Qt::Key_End, 100, 0}, {Qt::Key_Left, 100, 100}, {Qt::Key_Up, 127, 127},
    };
    for (const Case &c : cases) {
        api.store(4, 1, 2, c.start);
        api.m_log.clear();
        QTest::keyClick(fader, Qt::Key(c.key));
        EXPECT_EQ(fader->value(), c.expected) << c.key;
        EXPECT_EQ(api.m_log.size(), c.expected == c.start ? 0 : 1) << c.key;
    }
    api.store(4, 1, 2, 100);
    api.m_log.clear();
    // Up is toward the top, the maximum of a flipped fader, by the page step
    // per notch; a twentieth of a notch at a time adds up to one unit.
    wheel(fader, 6);
    EXPECT_EQ(fader->value(), 100);
    wheel(fader, 6);
    EXPECT_EQ(fader->value(), 101);
    wheel(fader, 120);
    EXPECT_EQ(fader->value(), 111);
    EXPECT_EQ(api.m_log, (QStringList{"4/1/2=101", "4/1/2=111"}));
}

TEST_F(FaderTest, DraggingFollowsThePointerAndClicksBesideTheThumbDoNotPage)
{
    const int thumbY = fader->thumbPosition();
    // (10, 120) lies below the thumb at 27..37, so the press is on the groove.
    QTest::mousePress(fader, Qt::LeftButton, Qt::NoModifier, QPoint(10, 120));
    EXPECT_EQ(fader->value(), 100) << "a bound fader does not page";
    QTest::mouseRelease(fader, Qt::LeftButton, Qt::NoModifier, QPoint(10, 120));
    EXPECT_TRUE(api.m_log.isEmpty());

    // The press is 5 pixels into the thumb. Moving 20 pixels up raises the value by 20, from 100
    // to 120, at one pixel per unit.
    QTest::mousePress(fader, Qt::LeftButton, Qt::NoModifier, QPoint(10, thumbY + 5));
    QTest::mouseMove(fader, QPoint(10, thumbY + 5 - 20));
    EXPECT_EQ(fader->value(), 120);
    // A pointer far above the widget clamps to the maximum 127.
    QTest::mouseMove(fader, QPoint(10, -500)); // far outside: a bound fader keeps following
    EXPECT_EQ(fader->value(), 127);
    QTest::mouseRelease(fader, Qt::LeftButton, Qt::NoModifier, QPoint(10, -500));
    EXPECT_EQ(api.m_log, (QStringList{"4/1/2=120", "4/1/2=127"}));
}

TEST_F(FaderTest, TheTextNamesTheFadersOwnParameter)
{
    QSignalSpy texts(fader, &CFader_KELVA::textualValueChange);
    // With offset 1 and last address part 2 the text reads c3. The fader reports table 5 and e4 p1
    // for address 4/1/2 without a table id being set.
    fader->m_channelOffset = 1;
    api.store(4, 1, 2, 50);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("k5 c3 v50 f0 e4 p1"));

    // While its signals are blocked the value goes out at once, the text later.
    texts.clear();
    // While signals are blocked the key writes 51 at once; the text arrives only after unblocking,
    // and wait() runs the event loop for up to two seconds.
    fader->blockSignals(true);
    QTest::keyClick(fader, Qt::Key_Up);
    EXPECT_EQ(api.value(4, 1, 2), 51);
    fader->blockSignals(false);
    EXPECT_TRUE(texts.isEmpty());
    ASSERT_TRUE(texts.wait(2000));
    EXPECT_EQ(texts.last().at(0).toString(), QStringLiteral("k5 c3 v51 f0 e4 p1"));

    // An unbound fader's text is expected to be the bare number.
    CFader_KELVA loose;
    QSignalSpy plain(&loose, &CFader_KELVA::textualValueChange);
    loose.setValue(12);
    loose.emit_textualValueChange();
    ASSERT_EQ(plain.count(), 1);
    EXPECT_EQ(plain.last().at(0).toString(), QStringLiteral("12"));
}

TEST_F(FaderTest, TheThumbShowsItsLastFrameWhenDisabled)
{
    // At 127 the thumb sits at the top, so (10, 5) is inside it.
    api.store(4, 1, 2, 127);
    const QPoint onThumb(10, 5);
    EXPECT_EQ(rowAt(fader, onThumb, 2), 0);
    // Both useDisabledImage and disabling the widget select frame 1, the last of the two.
    fader->useDisabledImage(true);
    EXPECT_EQ(rowAt(fader, onThumb, 2), 1);
    fader->useDisabledImage(false);
    fader->setEnabled(false);
    EXPECT_EQ(rowAt(fader, onThumb, 2), 1);
    fader->setEnabled(true);
    // Without a background image the page shows around the thumb.
    QPalette pal = page.palette();
    // A colour not used elsewhere, so the pixel at (10, 60), inside the fader but below the thumb,
    // can only come from the page's background.
    pal.setColor(QPalette::Window, QColor(1, 2, 3));
    page.setPalette(pal);
    page.setAutoFillBackground(true);
    EXPECT_EQ(page.grab().toImage().pixel(fader->x() + 10, fader->y() + 60), qRgb(1, 2, 3));
}

TEST_F(FaderTest, ADoubleClickChangesNothing)
{
    // A double click on the thumb, with no move, must write nothing.
    QTest::mouseDClick(fader, Qt::LeftButton, Qt::NoModifier, QPoint(10, fader->thumbPosition() + 5));
    EXPECT_TRUE(api.m_log.isEmpty());
}

// --- text slider -------------------------------------------------------------

class TextSliderTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The value is set before the slider exists; each test sets its range through
        // bindWithRange.
        api.setValueQuietly(8, 0, 3, 60);
        slider = new CTextSlider_KELVA(&page);
        slider->setGeometry(0, 0, 40, 20);
        slider->setNamedAddress(QStringLiteral("8/0/3"));
    }
    void TearDown() override
    {
        delete slider;
        WidgetTest::TearDown();
    }
    void bindWithRange(int lo, int hi)
    {
        api.setRange(8, 0, 3, lo, hi);
        bind(api, slider);
        // After binding, forceUpdate makes the slider read the new range, and the log is cleared
        // so that only the test's own writes remain.
        slider->forceUpdate();
        api.m_log.clear();
    }
    // Press at the middle, move by dy, release there.
    void drag(int dy, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(slider, Qt::LeftButton, mods, QPoint(20, 10));
        QTest::mouseMove(slider, QPoint(20, 10 + dy));
        QTest::mouseRelease(slider, Qt::LeftButton, mods, QPoint(20, 10 + dy));
    }
    WidgetMemAPI api;
    Page page;
    CTextSlider_KELVA *slider = nullptr;
};

TEST_F(TextSliderTest, DraggingStepsPerTwoPixelsScaledForLargeRanges)
{
    // For 0..99, every two pixels up is +1 (-4 px gives 62). For 0..127 it is +10 per two pixels,
    // and Shift brings it back to +1. For 0..1000 two pixels give +100. Six pixels down give -30,
    // 200 up clamp to 127, and one pixel does nothing.
    struct Case { int hi; int dy; Qt::KeyboardModifiers mods; int expected; } cases[] = {
        {99, -4, Qt::NoModifier, 62}, {127, -4, Qt::NoModifier, 80}, {127, -4, Qt::ShiftModifier, 62},
        {1000, -2, Qt::NoModifier, 160}, {127, 6, Qt::NoModifier, 30}, {127, -200, Qt::NoModifier, 127},
        {127, 1, Qt::NoModifier, 60},
    };
    for (const Case &c : cases) {
        api.setValueQuietly(8, 0, 3, 60);
        bindWithRange(0, c.hi);
        drag(c.dy, c.mods);
        EXPECT_EQ(slider->value(), c.expected) << c.hi << " " << c.dy;
        EXPECT_EQ(api.value(8, 0, 3), c.expected);
    }
}

TEST_F(TextSliderTest, ClickSteppingStepsByALineFromTheHalfClicked)
{
    bindWithRange(0, 127);
    slider->setClickStepping(true);
    slider->setLineStep(5);
    // The 20-pixel-high slider is clicked in its lower half (y 11 and 15) to step down by the line
    // step 5, and at y 10 or above to step up.
    struct Case { int y; int expected; } cases[] = {{15, 55}, {11, 55}, {10, 65}, {3, 65}}; // the middle raises
    for (const Case &c : cases) {
        api.store(8, 0, 3, 60);
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, c.y));
        EXPECT_EQ(slider->value(), c.expected) << c.y;
    }
}

TEST_F(TextSliderTest, KeysAndWheel)
{
    bindWithRange(0, 127);
    slider->setLineStep(5);
    struct Case { int key; int expected; bool handled; } cases[] = {
        {Qt::Key_Up, 65, true}, {Qt::Key_Down, 55, true}, {Qt::Key_PageUp, 70, true}, {Qt::Key_PageDown, 50, true},
        {Qt::Key_Home, 0, true}, {Qt::Key_End, 127, true}, {Qt::Key_Left, 60, false}, {Qt::Key_Right, 60, false},
    };
    for (const Case &c : cases) {
        api.store(8, 0, 3, 60);
        // The key is sent as an explicit event so that its acceptance can be read: Left and Right
        // must stay unaccepted so that the parent gets them.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &press);
        EXPECT_EQ(slider->value(), c.expected) << c.key;
        EXPECT_EQ(press.isAccepted(), c.handled) << "unhandled keys reach the parent";
    }
    api.store(8, 0, 3, 60);
    wheel(slider, 120);
    // Unlike the fader, a wheel notch here is one unit, and two half notches add up to one.
    EXPECT_EQ(slider->value(), 61) << "a notch is one unit, not a line step";
    wheel(slider, 60);
    wheel(slider, 60);
    EXPECT_EQ(slider->value(), 62);
}

TEST_F(TextSliderTest, TextsFromFormatUnitTableAndMatch)
{
    // With range 0..200 the value 123 is expected to read "12.3", one decimal place.
    bindWithRange(0, 200);
    api.store(8, 0, 3, 123);
    EXPECT_EQ(slider->valueText(), QStringLiteral("12.3"));
    slider->setValueLabel(QStringLiteral("dB"));
    slider->forceUpdate();
    EXPECT_EQ(slider->valueText(), QStringLiteral("12.3dB"));
    slider->setValueLabel(QStringLiteral("%s%n")); // a unit is text, never a format
    slider->forceUpdate();
    EXPECT_EQ(slider->valueText(), QStringLiteral("12.3%s%n"));
    slider->setFormatLabel(QStringLiteral("%s")); // an unusable format falls back
    slider->forceUpdate();
    EXPECT_EQ(slider->valueText(), QStringLiteral("12.3%s%n"));
    // The match label replaces the text while the value equals 123, even once the table text is
    // turned on.
    slider->setMatchLabel(QStringLiteral("Off"));
    slider->setMatchValue(123);
    slider->forceUpdate();
    EXPECT_EQ(slider->valueText(), QStringLiteral("Off"));
    slider->setUseTableId(true);
    slider->setTableId(7);
    slider->m_channelOffset = 2;
    slider->forceUpdate();
    EXPECT_EQ(slider->valueText(), QStringLiteral("Off"));
    api.store(8, 0, 3, 124);
    // Off the match value the table text shows: c5 is offset 2 plus address part 3, and e8 p0 are
    // the first two parts of 8/0/3.
    EXPECT_EQ(slider->valueText(), QStringLiteral("k7 c5 v124 f0 e8 p0"));
    // Only the test's two stores appear; changing labels and settings wrote nothing.
    EXPECT_EQ(api.m_log, (QStringList{"8/0/3=123", "8/0/3=124"}));
}

TEST_F(TextSliderTest, TypedNumbersUseTheDivisorOrTheTable)
{
    bindWithRange(0, 200);
    // 12.34 lands as 123, one decimal place.
    slider->acceptNum(12.34);
    EXPECT_EQ(api.value(8, 0, 3), 123);
    slider->setUseTableId(true);
    slider->setTableId(3);
    slider->acceptNum(4.5);
    // With the table in use, 4.5 goes through table 3 and is expected to land as 45.
    EXPECT_EQ(api.floatAsked, QList<int>{3});
    EXPECT_EQ(api.value(8, 0, 3), 45);
}

TEST_F(TextSliderTest, MemoryChangesAndNarrowerRangesAreNotWrittenBack)
{
    bindWithRange(0, 127);
    api.store(8, 0, 3, 100);
    EXPECT_EQ(slider->value(), 100);
    // A narrower range clamps only the shown value to 50; the memory keeps 100, and the log holds
    // just the earlier store.
    api.setRange(8, 0, 3, 0, 50);
    slider->process(nullptr, ProxyChanged, 0);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(api.value(8, 0, 3), 100);
    EXPECT_EQ(api.m_log, QStringList{"8/0/3=100"});
}

} // namespace
