// The widget-side helpers: disabled and focused looks, cells of an image
// sheet, images by name, the cover of a disabled widget, the grid builder
// and the numeric in-place editor.
#include "utilities/CGridLayout_KELVA.h"
#include "utilities/CNumEdit_KELVA.h"
#include "utilities/WidgetHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace NS_Utilities;

namespace {

QPixmap filled(QImage::Format format, const QColor &colour, int w = 4, int h = 4)
{
    QImage image(w, h, format);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

// The default point (1, 1) lies inside the small test images, away from any one-pixel border.
QColor pixelAt(const QImage &image, int x = 1, int y = 1)
{
    return image.pixelColor(x, y);
}

// hsvHue() is -1 for colours with no hue, such as white, which the expected tuples rely on.
std::tuple<int, int, int> hsv(const QColor &c)
{
    return {c.hsvHue(), c.hsvSaturation(), c.value()};
}

TEST(ImageHelpers, TheDisabledPictureWashesColoursOut)
{
    struct Case
    {
        QColor in;
        std::tuple<int, int, int> out;
    };
    // Expected values: the value is raised by 100 but capped at 255, so white stays at 255 and
    // value 100 becomes 200; saturation is cut hard, 255 to 39 and 100 to 15; the hue is kept.
    const Case cases[] = {
        {Qt::white, {-1, 0, 255}},
        {QColor::fromHsv(0, 255, 255), {0, 39, 255}},
        {QColor::fromHsv(120, 100, 100), {120, 15, 200}},  // 100 - 85, 100 + 100
    };
    for (const Case &c : cases) {
        // Each case grabs a fresh 8 x 8 widget whose background is auto-filled with the case
        // colour, and reads the centre pixel (4, 4) of the result.
        QWidget w;
        w.resize(8, 8);
        QPalette p = w.palette();
        p.setColor(QPalette::Window, c.in);
        w.setPalette(p);
        w.setAutoFillBackground(true);
        QPixmap out;
        createDisabledImage(&w, &out);
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(hsv(pixelAt(out.toImage(), 4, 4)), c.out) << c.in.name().toStdString();
    }
    QPixmap untouched(2, 2);
    // A null widget leaves the output pixmap as it was, here still 2 x 2.
    createDisabledImage(nullptr, &untouched);
    EXPECT_EQ(untouched.size(), QSize(2, 2));
}

TEST(ImageHelpers, GreyAndFocusLooksWorkOnEveryImageFormatAndKeepTransparency)
{
    // Qt hands images over as RGB32, premultiplied ARGB, 16-bit and so on.
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB16, QImage::Format_RGB888};
    for (QImage::Format f : formats) {
        SCOPED_TRACE(int(f));
        // Grey never goes below 50, so black comes out as 50, while white stays white.
        EXPECT_EQ(pixelAt(applyGreyTransformation(filled(f, Qt::black))), QColor(50, 50, 50));
        EXPECT_EQ(pixelAt(applyGreyTransformation(filled(f, Qt::white))), QColor(255, 255, 255));
        // A pure blue focus on a white pixel gives hue 240 at full saturation and value.
        EXPECT_EQ(hsv(pixelAt(applyFocusHilite(QColor(0, 0, 255), filled(f, Qt::white)))),
                  std::make_tuple(240, 255, 255));
    }
    EXPECT_EQ(pixelAt(applyGreyTransformation(filled(QImage::Format_RGB32, QColor(200, 100, 48)))),
              QColor(150, 150, 150));
    EXPECT_EQ(pixelAt(applyGreyTransformation(filled(QImage::Format_RGB32, QColor(40, 60, 20)))),
              QColor(50, 50, 50));   // 44, raised to 50
    // The focus colour's hue; its saturation raised by the pixel's; the pixel's value.
    struct Tint
    {
        QColor focus;
        QColor pixel;
        std::tuple<int, int, int> out;
    };
    // A grey pixel has saturation 0, so the focus colour's own saturation is kept: 100 stays 100;
    // pure red has saturation 255, which lifts the result to 255; the value is always the pixel's,
    // 128 or 255.
    const Tint tints[] = {
        {QColor(0, 0, 255), QColor(128, 128, 128), {240, 255, 128}},
        {QColor::fromHsv(30, 100, 200), QColor(128, 128, 128), {30, 100, 128}},
        {QColor::fromHsv(30, 100, 200), QColor(255, 0, 0), {30, 255, 255}},
    };
    for (const Tint &t : tints)
        EXPECT_EQ(hsv(pixelAt(applyFocusHilite(t.focus, filled(QImage::Format_RGB32, t.pixel)))), t.out);

    // Alpha 0 must survive the grey transformation rather than becoming opaque grey.
    const QImage clear = applyGreyTransformation(filled(QImage::Format_ARGB32, Qt::transparent));
    EXPECT_EQ(clear.pixelColor(1, 1).alpha(), 0);
    // A null pixmap yields a null image rather than an empty picture.
    EXPECT_TRUE(applyGreyTransformation(QPixmap()).isNull());

    // Black draws a frame: the painter's pen outside, grey 60 inside.
    const QImage framed = applyFocusHilite(Qt::black, filled(QImage::Format_RGB32, Qt::white, 6, 6));
    EXPECT_EQ(framed.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(framed.pixelColor(1, 1), QColor(60, 60, 60));
    // The grey ring is one pixel wide: the centre at (3, 3) keeps the image's own white.
    EXPECT_EQ(framed.pixelColor(3, 3), QColor(Qt::white));
}

TEST(ImageHelpers, APartialPixmapIsOneCellOfTheSheet)
{
    // 3 x 2 cells of 30 x 20, each its own colour.
    QPixmap sheet(90, 40);
    {
        QPainter p(&sheet);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.fillRect(col * 30, row * 20, 30, 20, QColor(col * 100, row * 200, 7));
    }
    struct Case
    {
        QPoint cell;
        QSize grid;
        QPoint *destination;
        QColor at;       // colour at (5, 5) of the canvas
    };
    QPoint shifted(40, 0);
    const QColor none(Qt::white);
    const Case cases[] = {
        {QPoint(2, 1), QSize(3, 2), nullptr, QColor(200, 200, 7)},
        {QPoint(0, 0), QSize(3, 2), nullptr, QColor(0, 0, 7)},
        {QPoint(2, 1), QSize(3, 2), &shifted, none},     // drawn at (40, 0)
        {QPoint(0, 2), QSize(3, 2), nullptr, none},      // row outside the grid
        {QPoint(0, -1), QSize(3, 2), nullptr, none},
        {QPoint(0, 0), QSize(0, 2), nullptr, none},      // no cells: nothing, no division by zero
    };
    for (const Case &c : cases) {
        QImage canvas(80, 30, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        // The cell size comes from the sheet divided by the grid: 90 / 3 = 30 wide and 40 / 2 = 20
        // tall. With no destination, the cell is drawn at the canvas origin, so (5, 5) shows its
        // colour.
        drawPartialPixmap(p, c.cell, sheet, c.grid, c.destination);
        p.end();
        EXPECT_EQ(canvas.pixelColor(5, 5), c.at) << c.cell.x() << "," << c.cell.y();
        if (c.destination) {
            // Drawn at (40, 0), the cell covers (45, 5) while (5, 5) stays white.
            EXPECT_EQ(canvas.pixelColor(45, 5), QColor(200, 200, 7));
        }
    }
}

TEST(ImageHelpers, PixmapsAreLoadedFromTheImagesFolderWhenNoResourceHasThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("images")));
    ASSERT_TRUE(filled(QImage::Format_RGB32, Qt::red).save(dir.filePath(QStringLiteral("images/knob.png"))));
    const QString before = QDir::currentPath();
    // loadPixmap falls back to an images folder under the current directory, so the test moves
    // there and moves back before any check, with no fatal assertion in between.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QPixmap knob = loadPixmap(QStringLiteral("knob.png"));
    const QPixmap missing = loadPixmap(QStringLiteral("nothing.png"));
    QDir::setCurrent(before);
    EXPECT_EQ(knob.size(), QSize(4, 4));
    // A name found nowhere gives a null pixmap, not an error.
    EXPECT_TRUE(missing.isNull());
}

TEST(ImageHelpers, ACollectionIsFoundOnlyWhileItsRegistrationLives)
{
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    ASSERT_TRUE(filled(QImage::Format_RGB32, Qt::red, 4, 4).save(first.filePath(QStringLiteral("strip.png"))));
    ASSERT_TRUE(filled(QImage::Format_RGB32, Qt::blue, 6, 6).save(second.filePath(QStringLiteral("strip.png"))));
    const QString name = QStringLiteral("strip.png");
    // Precondition: nothing already registered or built in provides strip.png, or the checks below
    // would see that image instead.
    ASSERT_TRUE(loadPixmap(name).isNull());
    {
        // The registration lasts only as long as this object: its destruction takes the folder out
        // of the search again.
        const ImageCollectionRegistration outer(first.path());
        EXPECT_TRUE(isImageCollectionRegistered(first.path()));
        EXPECT_EQ(loadPixmap(name).size(), QSize(4, 4));
        {
            // The collection registered last is asked first.
            const ImageCollectionRegistration inner(second.path());
            // The 6 x 6 image from the second folder shows that the inner registration shadows the
            // outer one for the same name.
            EXPECT_EQ(loadPixmap(name).size(), QSize(6, 6));
        }
        EXPECT_FALSE(isImageCollectionRegistered(second.path()));
        // Once the inner registration is gone, the outer folder answers again.
        EXPECT_EQ(loadPixmap(name).size(), QSize(4, 4));
    }
    EXPECT_FALSE(isImageCollectionRegistered(first.path()));
    EXPECT_TRUE(loadPixmap(name).isNull());
}

TEST(WidgetCover, HidingCoversTheWidgetAndShowingTakesTheCoverAway)
{
    QWidget w;
    w.resize(40, 30);
    auto *a = new QLabel(QStringLiteral("a"), &w);
    auto *b = new QLabel(QStringLiteral("b"), &w);
    w.show();

    // Covering adds a child named kDisabledCoverName over the whole 40 x 30 area and hides the
    // other children.
    hideShowWidgets(true, &w, false);
    auto *cover = w.findChild<QWidget *>(QLatin1String(kDisabledCoverName));
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->geometry(), QRect(0, 0, 40, 30));
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    hideShowWidgets(true, &w, false);   // already covered: the same cover
    EXPECT_EQ(w.findChildren<QWidget *>(QLatin1String(kDisabledCoverName)).size(), 1);

    hideShowWidgets(false, &w, false);
    // Showing hides the cover but keeps it, so the same pointer is still valid here.
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());

    hideShowWidgets(false, &w, true);   // dispose: the cover goes
    // With dispose, no child of that name remains.
    EXPECT_EQ(w.findChild<QWidget *>(QLatin1String(kDisabledCoverName)), nullptr);

    QPointer<QWidget> doomed = new QWidget;
    hideShowWidgets(true, doomed, true);
    EXPECT_FALSE(doomed.isNull());      // deleted from the event loop, not at once
    // Sending the posted DeferredDelete events runs the deleteLater that disposing queued for the
    // parentless widget, which clears the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(doomed.isNull());
}

// Square widgets of a fixed size; index 3 gets none.
class Grid : public CGridLayout_KELVA
{
public:
    int side = 10;
    bool skipThird = false;
    QList<QPoint> placed;

protected:
    // The frame's parent owns each widget; returning nullptr for index 3 lets a test check how the
    // layout handles a missing member.
    QWidget *createGroupMember(QFrame *frame, QPoint *position, int index, int) override
    {
        if (skipThird && index == 3)
            return nullptr;
        auto *w = new QWidget(frame);
        w->setGeometry(position->x(), position->y(), side, side);
        // Positions are recorded in the order they are handed out, which the cases compare
        // against.
        placed << *position;
        return w;
    }
};

TEST(GridLayout, WidgetsArePlacedLineByLineAndTheFrameFitsThem)
{
    // QSignalSpy can only record the widgetCreated argument once QWidget * is a registered meta
    // type.
    qRegisterMetaType<QWidget *>();
    QWidget parent;
    struct Case
    {
        bool rowWise;
        bool skipThird;
        QList<QPoint> placed;
        QSize frame;
        int announced;
    };
    const Case cases[] = {
        {true, false, {{2, 2}, {13, 2}, {24, 2}, {2, 13}, {13, 13}}, QSize(34, 23), 5},
        {false, false, {{2, 2}, {2, 13}, {2, 24}, {13, 2}, {13, 13}}, QSize(23, 34), 5},
        // No widget for index 3: nothing is placed or stepped for it, so no
        // line is full and the rest follow on the first line.
        {true, true, {{2, 2}, {13, 2}, {24, 2}, {35, 2}}, QSize(56, 12), 5},
    };
    for (const Case &c : cases) {
        Grid grid;
        grid.skipThird = c.skipThird;
        QSignalSpy made(&grid, &CGridLayout_KELVA::widgetCreated);
        QFrame *frame = grid.createGroup(&parent, QPoint(7, 9), 0, 5, 3, 1, 1, c.rowWise, QPoint(2, 2));
        EXPECT_EQ(grid.placed, c.placed) << c.rowWise << c.skipThird;
        // The frame's top-left corner is the origin handed to createGroup, (7, 9) in the parent.
        EXPECT_EQ(frame->geometry(), QRect(QPoint(7, 9), c.frame)) << c.rowWise << c.skipThird;
        EXPECT_EQ(frame->parentWidget(), &parent);
        // widgetCreated is counted five times in every case, including when index 3 gets no
        // widget.
        EXPECT_EQ(made.count(), c.announced);
    }
}

class NumEditTest : public ::testing::Test
{
protected:
    // The field writes and reads numbers in the user's locale; the cases
    // here are written for the point.
    void SetUp() override
    {
        // m_locale was constructed with the fixture, before this call, so it holds the earlier
        // default, which TearDown puts back.
        QLocale::setDefault(QLocale::c());
        display.resize(60, 20);
        // The display is shown so that the edit field, once opened on it, can report itself as
        // visible.
        display.show();
    }
    void TearDown() override { QLocale::setDefault(m_locale); }
    QWidget display;

private:
    const QLocale m_locale;
};

TEST_F(NumEditTest, TheShownTextIsTheNumberWrittenWithTheDisplaysFormat)
{
    CNumEdit_KELVA editor(&display, "editor");
    struct Case
    {
        QString text;
        const char *format;
        QString shown;
    };
    // The leading number is read from the text and written with the format: 12.345 under %.1f
    // gives 12.3; text with no number, such as Off, gives 0; %% in the format yields a literal
    // percent sign.
    const Case cases[] = {
        {QStringLiteral("12.345 dB"), "%.1f", QStringLiteral("12.3")},
        {QStringLiteral("-7 Hz"), "%d", QStringLiteral("-7")},
        {QStringLiteral("64"), "%3.0f%%", QStringLiteral(" 64%")},
        {QStringLiteral("Off"), "%.1f", QStringLiteral("0.0")},
        {QStringLiteral("3.5"), "%s", QStringLiteral("3.5")},           // not a number format: as %g
        {QStringLiteral("3.5"), "%f %f", QStringLiteral("3.5")},        // two numbers asked for: as %g
        {QStringLiteral("3.5"), nullptr, QStringLiteral("3.5")},
        {QStringLiteral("5 \u20AC EUR"), "%.1f", QStringLiteral("5 \u20AC ")},  // euro: cut, unformatted
    };
    for (const Case &c : cases) {
        editor.doEdit(c.text, c.format);
        QLineEdit *box = editor.editBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.shown) << c.text.toStdString();
        EXPECT_TRUE(box->isVisible());
        // The whole shown text starts selected, so the first key typed replaces it.
        EXPECT_EQ(box->selectedText(), c.shown);
    }
    QLineEdit *box = editor.editBox();
    EXPECT_EQ(box->objectName(), QLatin1String(CNumEdit_KELVA::kEditName));
    EXPECT_EQ(box->geometry(), display.rect());
    // Each call reuses one field; it is named kEditName, fills the display's rectangle, has no
    // frame, and takes at most five characters.
    EXPECT_EQ(box->maxLength(), 5);
    EXPECT_FALSE(box->hasFrame());
    EXPECT_EQ(display.findChildren<QLineEdit *>().size(), 1);   // one field, reused
}

TEST_F(NumEditTest, ReturnProposesTheNumberToTheEditorThatOpenedTheField)
{
    // Both editors sit on the same display and so share its single field; only the editor that
    // opened it last receives the number.
    CNumEdit_KELVA first(&display, "first");
    CNumEdit_KELVA second(&display, "second");
    QSignalSpy toFirst(&first, &CNumEdit_KELVA::numberProposed);
    QSignalSpy toSecond(&second, &CNumEdit_KELVA::numberProposed);

    first.doEdit(QStringLiteral("1"), "%.1f");
    second.doEdit(QStringLiteral("2"), "%.1f");
    QLineEdit *box = second.editBox();
    box->setText(QStringLiteral("42.5"));
    // Return proposes the parsed number to the second editor, the last to call doEdit, and hides
    // the field.
    emit box->returnPressed();
    ASSERT_EQ(toSecond.count(), 1);
    EXPECT_EQ(toSecond.at(0).at(0).toDouble(), 42.5);
    EXPECT_EQ(toFirst.count(), 0);
    EXPECT_FALSE(box->isVisible());

    first.doEdit(QStringLiteral("1"), "%.1f");
    // The same shared box now belongs to first; text that is not a number is proposed as 0.
    box->setText(QStringLiteral("x"));
    first.acceptInput();
    ASSERT_EQ(toFirst.count(), 1);
    EXPECT_EQ(toFirst.at(0).at(0).toDouble(), 0.0);

    first.doEdit(QStringLiteral("1"), "%.1f");
    // Aborting hides the field without proposing anything, so the count stays at 1.
    first.abortInput();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(toFirst.count(), 1);

    // An editor whose parent is no widget has no field.
    CNumEdit_KELVA orphan(nullptr, "orphan");
    EXPECT_EQ(orphan.editBox(), nullptr);
    // With no widget parent, doEdit has no field to open; the test only expects the call to
    // return.
    orphan.doEdit(QStringLiteral("1"), "%.1f");
}

// Under a locale that writes a decimal comma, the field shows the number
// with the comma, takes it as it stands, and reads what is typed as the
// locale writes it: a parameter never jumps to 0 for a comma.
TEST_F(NumEditTest, WhatIsShownTypedAndReadFollowsOneLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CNumEdit_KELVA editor(&display, "editor");
    QSignalSpy proposed(&editor, &CNumEdit_KELVA::numberProposed);

    editor.doEdit(QStringLiteral("12.345 dB"), "%.1f");
    QLineEdit *box = editor.editBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("12,3"));
    // QLineEdit emits returnPressed only when its validator accepts the text, so 12,3 must be
    // accepted as shown for Return to propose 12.3.
    EXPECT_TRUE(box->hasAcceptableInput()) << "the shown text is taken as it stands";
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(proposed.count(), 1);
    EXPECT_DOUBLE_EQ(proposed.at(0).at(0).toDouble(), 12.3);

    editor.doEdit(QStringLiteral("1"), "%.1f");
    // The whole text starts selected, so Backspace clears it before the new number is typed.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QStringLiteral("-2,5"));
    EXPECT_EQ(box->text(), QStringLiteral("-2,5"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(proposed.count(), 2);
    // The comma is read as the German decimal separator, so -2,5 arrives as -2.5 rather than being
    // cut at the comma.
    EXPECT_DOUBLE_EQ(proposed.at(1).at(0).toDouble(), -2.5);
    EXPECT_FALSE(box->isVisible());
}

} // namespace
