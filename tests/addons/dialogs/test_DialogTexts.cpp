// Every text of every window the dialogs add-on opens shows whole: each
// window opened as the editor opens it (the built module found in a bundle,
// the component's opening, which gives a window the editor's font, on a
// private X server through xcb, as rx12edit runs), in each state that puts a
// text of its own into a label, a button, a group title or a progress bar.
// Each text is measured in its widget's font against the room the widget and
// its style give it, and must lie inside every widget around it, uncovered
// by its neighbours, at the window's own font size. Grabs of the windows go
// to test-shots/dialog-texts in the build tree for looking at.
#include "addons/common/AddOnBundleFixture.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/BulkTransferEnd.h"
#include "service/SettingsKeys.h"
#include "support/ModalWatch.h"
#include "support/XvfbApplication.h"
#include "utilities/TDocuSaveLoad.h"

#include "DialogRig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include <functional>
#include <utility>

namespace {

::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new XvfbApplication("dialog-texts"));

// Where a widget draws a text of ours, in the widget's coordinates: the room
// the widget and its style give the text, and the size the text takes there
// in the widget's font.
struct TextPlace
{
    QString text;
    QRect room;
    QSize need;
    Qt::Alignment alignment = Qt::AlignCenter;
};

QSize mnemonicSize(const QFontMetrics &fm, const QString &text)
{
    return fm.size(Qt::TextShowMnemonic, text);
}

// Empty text for a widget that shows none.
TextPlace placeOf(QWidget *w)
{
    TextPlace p;
    const QFontMetrics fm(w->font());
    QStyle *style = w->style();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        p.text = label->text();
        const int m = label->margin();
        p.room = label->contentsRect().adjusted(m, m, -m, -m);
        p.alignment = label->alignment();
        p.need = label->wordWrap()
                     ? fm.boundingRect(QRect(0, 0, p.room.width(), 1 << 20), Qt::TextWordWrap | int(p.alignment), p.text)
                           .size()
                     : fm.size(0, p.text);
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        if (button->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        // The style keeps its button margin clear of the text.
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &opt, button);
        p.text = button->text();
        p.room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, button)
                     .adjusted(margin / 2, 0, -(margin - margin / 2), 0);
        p.need = mnemonicSize(fm, p.text);
        if (!button->icon().isNull())
            p.need.rwidth() += button->iconSize().width() + 4;
    } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        auto *button = static_cast<QAbstractButton *>(w);
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        p.text = button->text();
        p.room = style->subElementRect(
            qobject_cast<QCheckBox *>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, button);
        p.need = mnemonicSize(fm, p.text);
        p.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = group->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        p.text = group->title();
        // The place the style wants for the title with its margins, in a box
        // wide enough, against the width of the box.
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        QStyleOptionGroupBox wide = opt;
        wide.rect.setWidth(1 << 20);
        p.need = style->subControlRect(QStyle::CC_GroupBox, &wide, QStyle::SC_GroupBoxLabel, group).size();
        p.room = QRect(0, label.top(), group->width(), label.height());
        p.alignment = (group->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    } else if (auto *bar = qobject_cast<QProgressBar *>(w); bar && bar->isTextVisible()) {
        QStyleOptionProgressBar opt;
        opt.initFrom(bar);
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.progress = bar->value();
        opt.text = bar->text();
        opt.textVisible = true;
        opt.textAlignment = bar->alignment();
        p.text = bar->text();
        p.room = style->subElementRect(QStyle::SE_ProgressBarLabel, &opt, bar);
        p.need = fm.size(0, p.text);
    }
    return p;
}

QString nameOf(const QWidget *w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
}

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

// What a user could not read of the window's texts, one line each; empty
// when every text shows whole. texts counts the texts read.
QStringList cutTexts(QWidget *window, int &texts)
{
    QStringList cuts;
    texts = 0;
    const qreal windowPoints = QFontInfo(window->font()).pointSizeF();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        const TextPlace p = placeOf(w);
        if (p.text.isEmpty())
            continue;
        ++texts;
        const QString who = QStringLiteral("%1 \"%2\"").arg(nameOf(w), p.text);
        if (p.need.width() > p.room.width() || p.need.height() > p.room.height())
            cuts << QStringLiteral("%1 needs %2, its widget gives it %3").arg(who, sizeText(p.need), sizeText(p.room.size()));
        if (QFontInfo(w->font()).pointSizeF() < windowPoints - 0.01)
            cuts << QStringLiteral("%1 is drawn at %2 pt, the window's font is %3 pt")
                        .arg(who)
                        .arg(QFontInfo(w->font()).pointSizeF())
                        .arg(windowPoints);
        const QRect text = QStyle::alignedRect(w->layoutDirection(), p.alignment, p.need, p.room);
        for (QWidget *around = w->parentWidget(); around; around = around->parentWidget()) {
            const QRect inside(w->mapTo(around, text.topLeft()), text.size());
            if (!around->rect().contains(inside))
                cuts << QStringLiteral("%1 reaches past %2").arg(who, nameOf(around));
            if (around == window)
                break;
        }
        const QRect inParent(w->mapToParent(text.topLeft()), text.size());
        for (QObject *o : w->parentWidget()->children()) {
            auto *sibling = qobject_cast<QWidget *>(o);
            if (sibling && sibling != w && !sibling->isWindow() && sibling->isVisibleTo(window)
                && sibling->geometry().intersects(inParent))
                cuts << QStringLiteral("%1 is covered by %2").arg(who, nameOf(sibling));
        }
    }
    return cuts;
}

void invoke(QWidget *w, const char *slot, int value)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(w, slot, Q_ARG(int, value))) << slot;
}

void invoke(QWidget *w, const char *slot)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(w, slot)) << slot;
}

void click(QWidget *w, const char *button)
{
    auto *b = w->findChild<QPushButton *>(QLatin1String(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// One window in one state: the editor id that opens it, the class of the
// window, and what the user or the session does before its texts are read
// (nothing: as it opens).
struct Row
{
    const char *what;
    int editor;
    const char *window;
    std::function<void(QWidget *)> state;
};

// The editor ids of the dialogs add-on.
enum : int {
    About = 2,
    ReceiveVoice = 3,
    ReceiveMulti = 4,
    Setup = 5,
    TransmitVoice = 6,
    TransmitMulti = 7,
    VoiceListCategory = 8,
    PresetReceive = 9,
    ArpSelect = 10,
    New = 12,
    FirstPartVoice = 17,
    Store = 37,
    DrumKeyWave = 38,
    NormalPhrase = 39,
    FirstElementWave = 42,
};

const auto start = [](QWidget *w) { click(w, "StartButton"); };
auto startThen(const char *slot, int value)
{
    return [slot, value](QWidget *w) {
        click(w, "StartButton");
        invoke(w, slot, value);
    };
}
const auto startThenTimeout = [](QWidget *w) {
    click(w, "StartButton");
    invoke(w, "timeout");
};

const Row kRows[] = {
    {"about box", About, "AboutDialog", nullptr},
    {"setup", Setup, "SetupDialog", nullptr},
    {"receive voice bulk", ReceiveVoice, "ReceiveDialog", nullptr},
    {"receive voice bulk, receiving", ReceiveVoice, "ReceiveDialog", start},
    {"receive voice bulk, received", ReceiveVoice, "ReceiveDialog", startThen("setProgress", 100)},
    {"receive voice bulk, checksum error", ReceiveVoice, "ReceiveDialog", startThen("getBulkRcvError", 1)},
    {"receive voice bulk, byte count error", ReceiveVoice, "ReceiveDialog", startThen("getBulkRcvError", 2)},
    {"receive voice bulk, data number error", ReceiveVoice, "ReceiveDialog", startThen("getBulkRcvError", 3)},
    {"receive voice bulk, time-out", ReceiveVoice, "ReceiveDialog", startThenTimeout},
    {"receive voice bulk, stopped", ReceiveVoice, "ReceiveDialog", startThen("transferEnded", int(BulkTransferEnd::Stopped))},
    {"receive voice bulk, taken over", ReceiveVoice, "ReceiveDialog", startThen("transferEnded", int(BulkTransferEnd::Superseded))},
    {"receive voice bulk, port lost", ReceiveVoice, "ReceiveDialog", startThen("transferEnded", int(BulkTransferEnd::PortLost))},
    {"receive voice bulk, port changed", ReceiveVoice, "ReceiveDialog", startThen("transferEnded", int(BulkTransferEnd::PortChanged))},
    {"receive multi bulk", ReceiveMulti, "ReceivingDialog", nullptr},
    {"preset voice offer", PresetReceive, "PresetReceiveDialog", nullptr},
    {"preset voice offer, receiving", PresetReceive, "PresetReceiveDialog", start},
    {"preset voice offer, byte count error", PresetReceive, "PresetReceiveDialog", startThen("getBulkRcvError", 2)},
    {"preset voice offer, time-out", PresetReceive, "PresetReceiveDialog", startThenTimeout},
    {"preset voice offer, port lost", PresetReceive, "PresetReceiveDialog", startThen("transferEnded", int(BulkTransferEnd::PortLost))},
    {"preset voice offer, port changed", PresetReceive, "PresetReceiveDialog", startThen("transferEnded", int(BulkTransferEnd::PortChanged))},
    {"transmit voice bulk", TransmitVoice, "TransmitDialog", nullptr},
    {"transmit voice bulk, transmitting", TransmitVoice, "TransmitDialog", start},
    {"transmit voice bulk, transmitted", TransmitVoice, "TransmitDialog", startThen("setProgress", 100)},
    {"transmit voice bulk, stopped", TransmitVoice, "TransmitDialog", startThen("transferEnded", int(BulkTransferEnd::Stopped))},
    {"transmit voice bulk, taken over", TransmitVoice, "TransmitDialog", startThen("transferEnded", int(BulkTransferEnd::Superseded))},
    {"transmit voice bulk, port lost", TransmitVoice, "TransmitDialog", startThen("transferEnded", int(BulkTransferEnd::PortLost))},
    {"transmit voice bulk, port changed", TransmitVoice, "TransmitDialog", startThen("transferEnded", int(BulkTransferEnd::PortChanged))},
    {"transmit multi bulk", TransmitMulti, "TransmittingDialog", nullptr},
    {"store voice", Store, "StoreDialog", nullptr},
    {"voice list of part 1", FirstPartVoice, "VoiceList", nullptr},
    {"voice list by category", VoiceListCategory, "VoiceListCategory", nullptr},
    {"arpeggio type list", ArpSelect, "ArpSelectDialog", nullptr},
    {"audition phrase list", NormalPhrase, "ArpSelectDialog", nullptr},
    {"drum key wave list", DrumKeyWave, "WaveSelectDialog", nullptr},
    {"element wave list", FirstElementWave, "WaveSelectDialog", nullptr},
    {"save-changes prompt", New, "QMessageBox", nullptr},
};

// Where the grab of a row's window goes: "receive voice bulk, received" to
// receive-voice-bulk-received.png.
QString shotFile(const char *what)
{
    const QString dir = QStringLiteral(KELVA_BINARY_DIR "/test-shots/dialog-texts");
    QDir().mkpath(dir);
    QString name = QString::fromLatin1(what).remove(QLatin1Char(','));
    return QStringLiteral("%1/%2.png").arg(dir, name.replace(QLatin1Char(' '), QLatin1Char('-')));
}

// Calls onShow for each window of a class as it shows, before anything of
// its own modal loop runs: a window may end by itself (the multi transmit
// window closes once the multi is out, which the engine sends as fast as the
// event loop turns), and a look from inside its loop might come after it went.
class ShowCatcher : public QObject
{
public:
    ShowCatcher(const char *className, std::function<void(QWidget *)> onShow)
        : m_className(className), m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    ~ShowCatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ShowToParent comes when the window has shown: its own handling of
        // the show (which grows it for its texts) is done.
        if (event->type() == QEvent::ShowToParent && watched->isWidgetType() && watched->inherits(m_className)
            && static_cast<QWidget *>(watched)->isWindow())
            m_onShow(static_cast<QWidget *>(watched));
        return false;
    }

private:
    const char *m_className;
    std::function<void(QWidget *)> m_onShow;
};

TEST(DialogTexts, EveryTextOfEveryDialogShowsWhole)
{
    AddOnBundle::Fixture rig;
    ASSERT_NO_FATAL_FAILURE(rig.prepare({QStringLiteral(DIALOGS_ADDON_MODULE)}));
    // The instrument's ports, as a setup left them: the transfers have a
    // port to go to.
    const QUuid in{QStringLiteral("{11111111-0000-4000-8000-000000000001}")};
    const QUuid out{QStringLiteral("{22222222-0000-4000-8000-000000000001}")};
    {
        CEditorSettings settings;
        settings.setValue(SettingsKey::InGuid, in.toString());
        settings.setValue(SettingsKey::OutGuid, out.toString());
    }
    rig.client.setPorts(false, {{11, in, QStringLiteral("Instrument Out")}});
    rig.client.setPorts(true, {{21, out, QStringLiteral("Instrument In")}});
    ASSERT_NO_FATAL_FAILURE(rig.connect());
    CompIMPInitialise_KELVA *comp = rig.comp;
    // The offer of the preset voices comes when its row asks for it.
    comp->prefs()->setProperty(518, QVariant(1));

    QMainWindow window;
    IPropertyPage *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(rig.showPage(window, page));

    IMemAPI *mem = comp->memAPI();
    ASSERT_NE(mem, nullptr);
    const QUuid dialogs = AddOnIds::quuid(AddOnIds::DialogsAddOn);
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.what);
        comp->prefs()->setProperty(518, QVariant(row.editor == PresetReceive ? 0 : 1));
        if (row.editor == New)
            if (auto *document = dynamic_cast<NS_Utilities::TDocuSaveLoad *>(mem->MAPI_qself()))
                document->DSL_setDocumentDirty(true);

        QStringList cuts;
        int texts = 0;
        bool read = false;
        QPointer<QWidget> shownWindow;
        const ShowCatcher catcher(row.window, [&](QWidget *shown) {
            if (read)
                return;
            read = true;
            shownWindow = shown;
            // The state and the reading in one go: no time-out of the
            // dialog's comes between them.
            if (row.state)
                row.state(shown);
            cuts = cutTexts(shown, texts);
            shown->grab().save(shotFile(row.what));
        });
        // From inside the window's loop: ends it once read, unless it went by
        // itself; any other modal window is ended as it shows.
        TestSupport::ModalWatch driver(
            [&] {
                if (!read)
                    return false;
                if (shownWindow && shownWindow->isVisible())
                    TestSupport::endModalWindow(shownWindow);
                return true;
            },
            [&](QWidget *w) { return w->inherits(row.window); });
        QWidget *opened = nullptr;
        comp->ui()->CS_openEditor(dialogs, row.editor, &opened, nullptr, true);
        ASSERT_TRUE(FakeHost::processEventsUntil([&] { return driver.finished(); }, 90000))
            << "showing: " << TestSupport::showingWindows().toStdString();
        DialogRig::flushDeletes();
        EXPECT_FALSE(driver.timedOut) << "still showing after its time: " << driver.atTimeout.toStdString();
        const std::string others = driver.endedWindows.join(QLatin1String("; ")).toStdString();
        ASSERT_TRUE(read) << "the window never showed; other windows that came up: " << others;
        EXPECT_TRUE(driver.endedWindows.isEmpty()) << "windows the row did not open came up: " << others;
        EXPECT_GT(texts, 0);
        EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
    }

    rig.finish(page);
}

} // namespace
