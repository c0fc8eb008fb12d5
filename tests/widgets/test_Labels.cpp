// Value label, hot-spot label, editor opener, pixmap switcher, name editor.
#include "WidgetTestSupport.h"

#include "interfaces/IClientServices.h"
#include "interfaces/GuidConversion.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/CNameEditor_KELVA.h"
#include "widgets/CRadioButton_KELVA.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

namespace {

TEST_F(WidgetTest, ValueLabelSetsEachTextOnceAndDropsUnits)
{
    CLabelDisplay_KELVA label;
    label.resize(40, 16);
    // Baseline taken after the resize, since construction or resizing may already build faces;
    // only the difference is checked.
    const int builds = label.faceBuilds();
    // The first setText counts as a change even for an empty string, giving builds + 1.
    label.setText(QString());
    EXPECT_EQ(label.faceBuilds(), builds + 1) << "the very first text is always shown";
    label.setText(QStringLiteral("12"));
    // The repeated "12" is skipped, so the count is builds + 2: one for the empty text, one for
    // the first "12".
    label.setText(QStringLiteral("12"));
    EXPECT_EQ(label.faceBuilds(), builds + 2);
    // setTextNoUnit keeps the leading number: "12dB" shows "12", "7" stays as is, and "ab", having
    // no digits in front, shows as empty.
    struct Case { QString in; QString shown; } cases[] = {{"12dB", "12"}, {"7", "7"}, {"ab", ""}};
    for (const Case &c : cases) {
        label.setTextNoUnit(c.in);
        EXPECT_EQ(label.text(), c.shown);
    }
}

// altDisplayBegin keeps the shown text aside and counts nested begins; setText in that time goes
// to the alternative slot, and the kept text returns only when the count reaches zero.
TEST_F(WidgetTest, AlternativeDisplaysNestAndEndLater)
{
    CLabelDisplay_KELVA label;
    label.setText(QStringLiteral("normal"));
    label.altDisplayBegin();
    label.setText(QStringLiteral("moving 1"));
    label.setText(QStringLiteral("moving 2"));
    EXPECT_EQ(label.text(), QStringLiteral("moving 2"));
    label.altDisplayBegin();
    // altDisplayEnd alone does not lower the count; handle_altDisplayEnd does, so calling both
    // takes the count from 2 to 1 at once.
    label.altDisplayEnd();
    label.handle_altDisplayEnd();
    EXPECT_EQ(label.altDisplayCount(), 1);
    EXPECT_EQ(label.text(), QStringLiteral("moving 2"));
    label.setText(QStringLiteral("normal 2")); // still the alternative slot
    // With the count at 1 the end is deferred: the count is still 1 right after, then qWaitFor
    // polls up to 10 seconds for 0, and "normal" reappears while "normal 2" is discarded.
    label.altDisplayEnd();
    EXPECT_EQ(label.altDisplayCount(), 1) << "the end comes later";
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.altDisplayCount() == 0; }, 10000));
    EXPECT_EQ(label.text(), QStringLiteral("normal"));
}

TEST_F(WidgetTest, ValueLabelFaces)
{
    // An imageless enabled label paints its parent's Window colour, so a distinct colour makes the
    // pixel check unambiguous.
    QWidget page;
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    page.setPalette(pal);
    CLabelDisplay_KELVA label(&page);
    label.resize(30, 20);
    label.setText(QStringLiteral("x"));
    EXPECT_EQ(label.focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(pixelAt(&label, QPoint(1, 1)), qRgb(10, 20, 30));
    // Disabled, an imageless label paints its own fixed colour instead of the parent's.
    label.setEnabled(false);
    EXPECT_EQ(pixelAt(&label, QPoint(1, 1)), qRgb(52, 54, 63));
    label.setEnabled(true);
    // With a two-image strip, image 0 is the enabled face and image 1 the disabled one, as rowAt
    // shows at the same pixel.
    label.setnSubImages(2);
    label.setcombinedImage(solidStrip(1, 2, QSize(30, 20)));
    label.setText(QStringLiteral("y"));
    EXPECT_EQ(rowAt(&label, QPoint(1, 1), 2), 0);
    label.setEnabled(false);
    EXPECT_EQ(rowAt(&label, QPoint(1, 1), 2), 1);
}

// A double-click opens an inline QLineEdit only on an editable label; Return emits valueChanged
// with the typed number while the shown text stays.
TEST_F(WidgetTest, ValueLabelReportsTypedNumbers)
{
    QWidget page;
    CLabelDisplay_KELVA label(&page);
    label.resize(40, 16);
    label.setText(QStringLiteral("12.5 dB"));
    QSignalSpy typed(&label, &CLabelDisplay_KELVA::valueChanged);
    QTest::mouseDClick(&label, Qt::LeftButton);
    EXPECT_EQ(label.findChild<QLineEdit *>(), nullptr) << "not editable";
    label.setEditable(true);
    label.setEditFormat(QStringLiteral("%.2f"));
    // The page is shown before the double-click that should open the field.
    page.show();
    QTest::mouseDClick(&label, Qt::LeftButton);
    auto *edit = label.findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    // The field starts with the number read from "12.5 dB" formatted by "%.2f", giving "12.50".
    EXPECT_EQ(edit->text(), QStringLiteral("12.50"));
    edit->setText(QStringLiteral("3.25"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(typed.count(), 1);
    EXPECT_DOUBLE_EQ(typed.at(0).at(0).toDouble(), 3.25);
    EXPECT_EQ(label.text(), QStringLiteral("12.5 dB")) << "the label keeps its text";
    // A second edit reuses the field; an unsafe format falls back.
    label.setEditFormat(QStringLiteral("%s%s"));
    // The "%s%s" format is refused, so the field shows the plain number "12.5"; the same QLineEdit
    // is reused, leaving one child.
    QTest::mouseDClick(&label, Qt::LeftButton);
    EXPECT_EQ(label.findChildren<QLineEdit *>().size(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
}

// A click counts only with the left button inside the hot spot; the case list also expects none on
// the left column x = 10.
TEST_F(WidgetTest, HotSpotsReactInsideOnly)
{
    CHotspotLabel_KELVA label;
    label.resize(60, 20);
    QSignalSpy clicked(&label, &CHotspotLabel_KELVA::hotspotClicked);
    QSignalSpy doubled(&label, qOverload<ButtonState>(&CHotspotLabel_KELVA::hotspotDoubleClicked));
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    EXPECT_EQ(clicked.count(), 0) << "the default hot spot contains nothing";
    // This hot spot spans x 10 to 29 and y 5 to 14.
    label.setHotSpot(QRect(10, 5, 20, 10));
    struct Case { Qt::MouseButton button; QPoint at; int clicks; } cases[] = {
        {Qt::LeftButton, QPoint(15, 8), 1}, {Qt::LeftButton, QPoint(10, 8), 0}, {Qt::RightButton, QPoint(15, 8), 0},
        {Qt::LeftButton, QPoint(40, 8), 0},
    };
    for (const Case &c : cases) {
        clicked.clear();
        QTest::mouseClick(&label, c.button, Qt::NoModifier, c.at);
        EXPECT_EQ(clicked.count(), c.clicks) << c.at.x();
    }
    // A double-click reports the held modifier as a ButtonState, here ShiftButton.
    QTest::mouseDClick(&label, Qt::LeftButton, Qt::ShiftModifier, QPoint(15, 8));
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toInt(), int(KelvaButton::ShiftButton));

    clicked.clear();
    // Space does not click while no focus colour is set.
    QTest::keyClick(&label, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 0) << "keys need a focus colour";
}

// Stands in for the client services: CS_openEditor records the add-on id and editor number, hands
// back the fake's own window and succeeds; the other calls fail or succeed without effect, and
// CS_compInitialize gives null.
class FakeServices : public IClientServices
{
public:
    KRESULT CS_mainWidget(QWidget **) override { return KResult::Fail; }
    KRESULT CS_modulePath(IKUnknown *, QString &) override { return KResult::Fail; }
    KRESULT CS_iUnk(const QUuid &, IKUnknown **) override { return KResult::Fail; }
    KRESULT CS_isEditorOpened(const QUuid &, int, QWidget **) override { return KResult::Fail; }
    KRESULT CS_reparent(QWidget *, QWidget *, const QPoint &, bool) override { return KResult::Fail; }
    // Callers must pass a non-null out; it receives the fake's window so the opener can set
    // properties on it.
    KRESULT CS_openEditor(const QUuid &addOn, int editorId, QWidget **out, const QRect *, bool) override
    {
        opened.append({addOn, editorId});
        *out = &window;
        return KResult::Ok;
    }
    KRESULT CS_closeEditor(QWidget *) override { return KResult::Ok; }
    KRESULT CS_reopenDefaultEditors(bool) override { return KResult::Ok; }
    KRESULT CS_menuObject(const QString &, QMenu **) override { return KResult::Fail; }
    KRESULT CS_menuObjectFromID(int, QMenu **) override { return KResult::Fail; }
    KRESULT CS_activeWindow(QWidget **) override { return KResult::Fail; }
    KRESULT CS_updatePortInformation() override { return KResult::Ok; }
    KRESULT CS_closeParent() override { return KResult::Ok; }
    KRESULT CS_showHelp(const QString &) override { return KResult::Ok; }
    KRESULT CS_saveViaStream(QDataStream &) override { return KResult::Ok; }
    KRESULT CS_loadViaStream(QDataStream &) override { return KResult::Ok; }
    CompIMPInitialise_KELVA *CS_compInitialize() override { return nullptr; }

    // One entry per open request, in call order; window lives as long as the fake, so its
    // properties can be read after the request.
    QList<QPair<QUuid, int>> opened;
    QWidget window;
};

// An EditorOpener ties a hot-spot double-click to CS_openEditor for the bound part, filtered by
// the held button state.
TEST_F(WidgetTest, AnOpenerOpensItsEditorForThePart)
{
    WidgetMemAPI api;
    FakeServices services;
    // Associating the fake services with the API is what lets the opener reach CS_openEditor.
    api.MAPI_associate(nullptr, nullptr, 0, &services);
    CHotspotLabel_KELVA label;
    label.resize(60, 20);
    label.setHotSpot(QRect(0, 0, 60, 20));
    StateDisplayWidget_KELVA part; // any proxy bound to the part's channel
    part.setNamedAddress(QStringLiteral("1/1/4"));
    bind(api, &part);
    const K_GUID editor(0x12345678, 0x9abc, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 8);
    // Editor number 17 with ShiftButton required; with the part bound at "1/1/4", the opened
    // window is expected to get channel 6.
    new EditorOpener_KELVA(&label, &part, editor, 17, KelvaButton::ShiftButton, 2);
    QTest::mouseDClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(services.opened.isEmpty()) << "Shift is required";
    QTest::mouseDClick(&label, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    ASSERT_EQ(services.opened.size(), 1);
    // The K_GUID arrives converted by Guid2QUuid.
    EXPECT_EQ(services.opened.at(0).first, Guid2QUuid(editor));
    EXPECT_EQ(services.opened.at(0).second, 17);
    EXPECT_EQ(services.window.property("channel").toInt(), 6);

    CHotspotLabel_KELVA any;
    any.resize(60, 20);
    any.setHotSpot(QRect(0, 0, 60, 20));
    // Button state -1 accepts any modifiers, so a Control double-click opens a second editor.
    new EditorOpener_KELVA(&any, &part, editor, 3, -1, 0);
    QTest::mouseDClick(&any, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_EQ(services.opened.size(), 2) << "-1 takes any keys";
}

// Four tabs share the 100-pixel tab area, 25 pixels each, so a press at x = 60 falls in 50 to 74
// and selects index 2.
TEST_F(WidgetTest, TabbedPixmapSwitcherPicksTheTabUnderThePress)
{
    CPixmapSwitcher_KELVA tabs;
    tabs.setnSubImages(4);
    tabs.setCombinedImage(solidStrip(1, 4, QSize(100, 10)));
    tabs.setTabbed(true);
    tabs.setTabArea(QRect(0, 0, 100, 10));
    tabs.ensurePolished();
    // After polishing the widget takes the size of one strip image, 100 by 10.
    EXPECT_EQ(tabs.size(), QSize(100, 10));
    QSignalSpy changes(&tabs, &CPixmapSwitcher_KELVA::indexChanged);
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
    EXPECT_EQ(tabs.getCurrentImageID(), 2);
    EXPECT_EQ(rowAt(&tabs, QPoint(5, 5), 4), 2);
    // Setting the current index again emits nothing; the one signal came from the press.
    tabs.setCurrentImage(2);
    EXPECT_EQ(changes.count(), 1) << "the current index emits nothing";
    // Toggling steps 2 to 3, then wraps from the last image to 0.
    tabs.toggleImage();
    tabs.toggleImage();
    EXPECT_EQ(tabs.getCurrentImageID(), 0);
}

TEST(NameEditor, PatternAdmitsWhatTheInstrumentStores)
{
    // The anchors make a name match as a whole rather than merely contain an allowed run.
    const QRegularExpression pattern(QStringLiteral("^(?:%1)$").arg(QString::fromLatin1(CNameEditor_KELVA::namePattern())));
    ASSERT_TRUE(pattern.isValid());
    // Admitted: letters, space, double quote, backslash, brackets and the punctuation listed.
    for (const char *ok : {"Grand Piano", "A\"B", "#1", "back\\slash", "(x)[y]", "a-b,c.d", "'`^_@?", "/!$%&*+:;<=>"})
        EXPECT_TRUE(pattern.match(QString::fromLatin1(ok)).hasMatch()) << ok;
    // Refused: braces, the bar, tilde, a non-ASCII letter and a control character.
    for (const QString &bad : {QStringLiteral("{x}"), QStringLiteral("a|b"), QStringLiteral("~"),
                               QString::fromUtf8("Caf\xC3\xA9"), QStringLiteral("\x01")})
        EXPECT_FALSE(pattern.match(bad).hasMatch()) << bad.toStdString();
}

TEST_F(WidgetTest, NameEditorTrimsAndEndsAnEditOnce)
{
    QWidget page;
    page.setFocusPolicy(Qt::StrongFocus);
    CNameEditor_KELVA editor(&page);
    // StripLeading and StripTrailing leave an all-blank "   " untouched rather than emptying it.
    struct Case { CNameEditor_KELVA::TrancateMode mode; QString in; QString out; } cases[] = {
        {CNameEditor_KELVA::KeepBlanks, "  Pad  ", "  Pad  "}, {CNameEditor_KELVA::StripLeading, "  Pad  ", "Pad  "},
        {CNameEditor_KELVA::StripTrailing, "  Pad  ", "  Pad"}, {CNameEditor_KELVA::StripBoth, "  Pad  ", "Pad"},
        {CNameEditor_KELVA::StripLeading, "   ", "   "}, {CNameEditor_KELVA::StripTrailing, "   ", "   "},
    };
    for (const Case &c : cases) {
        editor.setTrancateMode(c.mode);
        editor.setText(c.in);
        EXPECT_EQ(editor.text(), c.out) << int(c.mode);
    }
    page.show();
    QSignalSpy accepted(&editor, &CNameEditor_KELVA::acceptEdit);
    QSignalSpy aborted(&editor, &CNameEditor_KELVA::abortEdit);
    editor.setFocus();
    // Each FocusIn starts an edit: Return accepts it once and the FocusOut after it adds nothing,
    // Escape aborts, and a FocusOut during an edit accepts.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&editor, &in);
    QTest::keyClick(&editor, Qt::Key_Return);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&editor, &out);
    EXPECT_EQ(accepted.count(), 1) << "the focus loss after Return emits nothing more";
    QCoreApplication::sendEvent(&editor, &in);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(aborted.count(), 1);
    QCoreApplication::sendEvent(&editor, &in);
    QCoreApplication::sendEvent(&editor, &out);
    EXPECT_EQ(accepted.count(), 2) << "leaving during an edit accepts it";
    // The validator refuses what the instrument cannot store.
    editor.clear();
    for (const QString &typed : {QStringLiteral("a"), QStringLiteral("{"), QString::fromUtf8("\xC3\xA9"),
                                 QStringLiteral("}"), QStringLiteral("b")}) {
        // Each text is sent as a key event with no key code; the validator drops "{", "é" and "}",
        // leaving "ab".
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(&editor, &key);
    }
    EXPECT_EQ(editor.text(), QStringLiteral("ab"));
}

} // namespace
