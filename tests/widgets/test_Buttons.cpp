// On/off button, radio button and state display on the fake memory: clicks
// and keys as the writes they make, memory changes shown without writing
// back, faces told apart by the colour of their strip cell.
#include "WidgetTestSupport.h"

#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CRadioButton_KELVA.h"

#include <QButtonGroup>
#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

// Tests the on/off button, the radio button and the state display against the fake memory, which
// logs each store as "address=value". Each button gets a strip of solid colour cells, so rowAt on
// a grab shows which face is drawn; rows 0 to 3 are used as the on, off, pressed and disabled
// faces. makeButton sets up and binds a button, then clears the log, so each test sees only the
// writes its own clicks, keys and stores cause. Memory changes made through api.store also reach
// the log, so a test can show that a control follows a change without writing it back.
class OnOffTest : public WidgetTest
{
protected:
    COnOffButton_KELVA *makeButton(int boolClip, bool inverted, bool hasOff, int rows = 4)
    {
        auto *b = new COnOffButton_KELVA(&page);
        b->setBoolClipValue(boolClip);
        b->setInvertedLogic(inverted);
        b->setHasOffState(hasOff);
        b->setnSubImages(rows);
        // A one-column, four-row strip of 16x12 cells, so the button takes the size of one cell.
        b->setCombinedImage(solidStrip(1, rows, QSize(16, 12)));
        b->setNamedAddress(QStringLiteral("5/6/0"));
        bind(api, b);
        // The log is cleared after binding, so anything recorded during setup does not count.
        api.m_log.clear();
        return b;
    }
    WidgetMemAPI api;
    QWidget page;
};

TEST_F(OnOffTest, ClicksWriteTheOnValueOrZero)
{
    struct Case { int boolClip; bool inverted; bool hasOff; int start; QStringList writes; bool on; } cases[] = {
        {0, false, false, 0, {"5/6/0=1"}, true},
        {0, false, false, 1, {"5/6/0=0"}, false},
        {0, true, false, 1, {"5/6/0=0"}, true},   // inverted: on means 0
        {0, true, false, 0, {"5/6/0=1"}, false},
        {3, false, false, 0, {"5/6/0=2"}, true},  // on means boolClip - 1
        {3, false, false, 2, {}, true},           // a selector cannot be switched off by clicking
        {3, false, true, 2, {"5/6/0=0"}, false},  // unless it has an off state
    };
    // Each case sets the starting value quietly, without logging, before the button is built, so
    // binding reads it as the button's initial state.
    for (const Case &c : cases) {
        api.setValueQuietly(5, 6, 0, c.start);
        std::unique_ptr<COnOffButton_KELVA> b(makeButton(c.boolClip, c.inverted, c.hasOff));
        QTest::mouseClick(b.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        // With boolClip 3 the on value is 3 - 1 = 2, so a click from 0 writes 2.
        EXPECT_EQ(api.m_log, c.writes) << c.boolClip << " " << c.inverted << " " << c.hasOff << " " << c.start;
        EXPECT_EQ(b->isChecked(), c.on);
    }
}

TEST_F(OnOffTest, MemoryChangesToggleWithoutWriteBackAndShowTheirFaces)
{
    std::unique_ptr<COnOffButton_KELVA> b(makeButton(3, false, false));
    const QPoint mid(8, 6);
    EXPECT_EQ(b->size(), QSize(16, 12));
    // Row 1 is the off face; the start value is 0.
    EXPECT_EQ(rowAt(b.get(), mid, 4), 1) << "off face";
    api.store(5, 6, 0, 2);
    EXPECT_TRUE(b->isChecked());
    // Storing 2, the on value for boolClip 3, checks the button and shows row 0.
    EXPECT_EQ(rowAt(b.get(), mid, 4), 0) << "on face";
    api.store(5, 6, 0, 1);
    EXPECT_FALSE(b->isChecked());
    // Only the two stores are logged, so the button wrote nothing back while following them.
    EXPECT_EQ(api.m_log, (QStringList{"5/6/0=2", "5/6/0=1"}));

    // A four-row strip has a disabled face; without hasDisableImage the
    // disabled look is still the grey copy.
    b->setEnabled(false);
    const QRgb grey = pixelAt(b.get(), mid);
    // Equal red, green and blue mean the grey disabled copy is drawn, even though the strip
    // already has a disabled face.
    EXPECT_TRUE(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey));
    EXPECT_FALSE(b->record()->disabledFace.isNull());
    b->setHasDisableImage(true);
    b->updateErasePixmapSlot();
    // With hasDisableImage set and the faces rebuilt, the disabled face is row 3 of the strip.
    EXPECT_EQ(rowAt(b.get(), mid, 4), 3);
}

TEST_F(OnOffTest, ThePressedFaceStaysABitAfterARelease)
{
    std::unique_ptr<COnOffButton_KELVA> b(makeButton(0, false, false));
    QTest::mousePress(b.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // While the button is held down it shows row 2, the pressed face.
    EXPECT_EQ(rowAt(b.get(), QPoint(8, 6), 4), 2);
    QTest::mouseRelease(b.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(b->isPressedLook());
    // The pressed look must clear on its own within two seconds, leaving the on face that the
    // click selected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b->isPressedLook(); }, 2000));
    EXPECT_EQ(rowAt(b.get(), QPoint(8, 6), 4), 0);

    // A push trigger toggles on the press and never shows the pressed face.
    b->setOffStateTrigger(COnOffButton_KELVA::buttonPush);
    api.m_log.clear();
    QTest::mousePress(b.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // With the push trigger the press alone writes 0, and the release on the next lines adds no
    // further write.
    EXPECT_EQ(api.m_log, QStringList{"5/6/0=0"});
    EXPECT_FALSE(b->isPressedLook());
    QTest::mouseRelease(b.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(api.m_log, QStringList{"5/6/0=0"});
}

TEST_F(OnOffTest, AButtonWithoutAddressOrSelectionIsSafeToClick)
{
    // Detail and tab buttons: a memory interface, no address, no selection.
    COnOffButton_KELVA b(&page);
    b.setBoolClipValue(2);
    b.m_memAPI = &api;
    // The click toggles the button even though it has no address, so nothing is written to memory.
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(b.isChecked());
    EXPECT_TRUE(api.m_log.isEmpty());
    // Processing change and reset notifications with a null argument must not disturb the unbound
    // button.
    b.process(nullptr, ProxyChanged, 0);
    b.process(nullptr, ProxyReset, 0);
}

TEST_F(OnOffTest, ASelectionObjectStandsInForTheParameter)
{
    CSimpleNotifier_KELVA selection(&page);
    selection.setNamedAddress(QStringLiteral("7/1/0"));
    bind(api, &selection);
    COnOffButton_KELVA b(&page);
    b.setBoolClipValue(4);
    b.m_memAPI = &api;
    b.setSelectionObject(&selection);
    // The button reads its state from the selection object's address, 7/1/0, which holds 0 at this
    // point.
    b.process(nullptr, ProxyChanged, 0);
    EXPECT_FALSE(b.isChecked());
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // boolClip 4 makes the on value 3, written at the selection's address.
    EXPECT_EQ(api.value(7, 1, 0), 3);
    // Now on: a further click is refused.
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(b.isChecked());
    EXPECT_EQ(api.m_log, QStringList{"7/1/0=3"});

    // setNonBoolValue(0) turns the button off without logging a write.
    b.setNonBoolValue(0);
    EXPECT_FALSE(b.isChecked());
}

TEST_F(OnOffTest, ArrowKeysToggleOnlyWithAFocusColour)
{
    std::unique_ptr<COnOffButton_KELVA> b(makeButton(0, false, false));
    // Without a focus colour the arrow keys do nothing.
    QTest::keyClick(b.get(), Qt::Key_Up);
    EXPECT_TRUE(api.m_log.isEmpty());
    b->setFocusColor(QColor(255, 0, 0));
    QTest::keyClick(b.get(), Qt::Key_Up);
    QTest::keyClick(b.get(), Qt::Key_Left);
    // Up switches on and writes 1; Left then switches off and writes 0.
    EXPECT_EQ(api.m_log, (QStringList{"5/6/0=1", "5/6/0=0"}));
}

TEST_F(OnOffTest, ButtonsOfOneNameShareTheirFacesUnderACacheServer)
{
    // A window that is also a TCacheServer lets named buttons on it share one record of their
    // faces.
    struct Window : QWidget, TCacheServer {};
    Window window;
    auto make = [&] {
        auto *b = new COnOffButton_KELVA(&window, "mute");
        b->setnSubImages(2);
        b->setCombinedImage(solidStrip(1, 2, QSize(10, 10)));
        b->ensurePolished();
        return b;
    };
    COnOffButton_KELVA *first = make();
    COnOffButton_KELVA *second = make();
    EXPECT_TRUE(first->sharesRecord());
    EXPECT_EQ(first->record(), second->record());
    // The second button draws from the shared record and shows row 1, the off face.
    EXPECT_EQ(rowAt(second, QPoint(5, 5), 2), 1);
    // Without a name nothing is shared.
    auto *unnamed = new COnOffButton_KELVA(&window);
    unnamed->setnSubImages(2);
    unnamed->setCombinedImage(solidStrip(1, 2, QSize(10, 10)));
    unnamed->ensurePolished();
    EXPECT_FALSE(unnamed->sharesRecord());
    // A category outside the strip is ignored.
    unnamed->setCurrentImage(1);
    EXPECT_EQ(rowAt(unnamed, QPoint(5, 5), 2), 1);
}

TEST_F(OnOffTest, OffThreadNotificationsGiveOneDeferredUpdate)
{
    std::unique_ptr<COnOffButton_KELVA> b(makeButton(0, false, false));
    int toggles = 0;
    QObject::connect(b.get(), &QAbstractButton::toggled, [&] { ++toggles; });
    // The seven stores alternate 1 and 0 and end on 1, all from another thread.
    std::thread writer([this] {
        for (int i = 1; i <= 7; ++i)
            api.store(5, 6, 0, i % 2);
    });
    writer.join();
    EXPECT_FALSE(b->isChecked()) << "not touched off its thread";
    deliver();
    EXPECT_TRUE(b->isChecked()) << "the last value stored was 1";
    // A single toggle shows that the seven notifications were folded into one update, applied on
    // the widget's thread by deliver.
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(api.m_log.size(), 7);
}

// --- radio buttons and state display ------------------------------------------

TEST_F(WidgetTest, RadioButtonsOfAGroupFollowAndWriteTheirValue)
{
    WidgetMemAPI api;
    QWidget page;
    CRadioButton_KELVA *buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new CRadioButton_KELVA(&page);
        // The three buttons share address 3/3/0 with on values 10, 11 and 12.
        buttons[i]->setOnValue(10 + i);
        buttons[i]->setGeometry(0, 20 * i, 40, 18);
        buttons[i]->setNamedAddress(QStringLiteral("3/3/0"));
    }
    api.setValueQuietly(3, 3, 0, 11);
    bind(api, &page);
    EXPECT_TRUE(buttons[1]->isChecked());
    // Only the checked button of the group takes keyboard focus.
    EXPECT_EQ(buttons[1]->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(buttons[0]->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(api.m_log.isEmpty());

    QTest::mouseClick(buttons[2], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_FALSE(buttons[1]->isChecked());
    // Clicking the third button writes its on value and unchecks the one that was set before.
    EXPECT_EQ(api.m_log, QStringList{"3/3/0=12"});
    // Clicking the chosen one again cannot switch it off.
    QTest::mouseClick(buttons[2], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(buttons[2]->isChecked());

    api.store(3, 3, 0, 10);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[2]->isChecked());
    // The store of 10 shows up in the log, and the buttons follow it without writing anything
    // further.
    EXPECT_EQ(api.m_log, (QStringList{"3/3/0=12", "3/3/0=10"}));

    // Tabbing onto an off button selects it.
    page.show();
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    // A focus-in with the tab reason writes the button's on value, 11.
    QCoreApplication::sendEvent(buttons[1], &tabIn);
    EXPECT_EQ(api.value(3, 3, 0), 11);
}

TEST_F(WidgetTest, StateDisplayShowsTheRowItsValueSelects)
{
    WidgetMemAPI api;
    StateDisplayWidget_KELVA led;
    led.setnSubImages(4);
    led.setCombinedImage(solidStrip(1, 4, QSize(8, 8)));
    led.setNamedAddress(QStringLiteral("1/1/2"));
    led.m_channelOffset = 5;
    bind(api, &led);
    struct Case { bool boolean; int cmp; int value; int row; } cases[] = {
        {false, 0, 0, 0}, {false, 0, 2, 2}, {false, 0, 7, 3}, {false, 0, -4, 0},
        {true, 3, 3, 1}, {true, 3, 2, 0}, {true, 3, 0, 0},
    };
    for (const Case &c : cases) {
        led.setBooleanLogic(c.boolean);
        led.setCmpValue(c.cmp);
        api.store(1, 1, 2, c.value);
        EXPECT_EQ(led.pixmapId(led.value()), c.row);
        EXPECT_EQ(rowAt(&led, QPoint(4, 4), 4), c.row) << c.boolean << " " << c.value;
    }
    // Copy, paste and default do nothing.
    const int shown = led.value();
    api.m_defaults.insert(FakeMemAPI::addr(1, 1, 2), 1);
    // A reset with a default of 1 set for the address leaves the shown value unchanged.
    led.process(nullptr, ProxyReset, 0);
    EXPECT_EQ(led.value(), shown);

    QSignalSpy clicks(&led, &StateDisplayWidget_KELVA::clicked);
    QTest::mouseClick(&led, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 7);
}

} // namespace
