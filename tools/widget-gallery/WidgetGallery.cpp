// rx12-widget-gallery [--shots FOLDER]
// Shows one of each control bound to part 1 of the reference instrument
// through the parameter memory service. With --shots it steps the controls
// through their states, saves a picture of each state into FOLDER and quits;
// it fails (exit 2) when binding the controls changed the document, which
// means a control wrote back a value it had only been shown.
#include "service/MemAPI_Factory.h"
#include "service/ZantorIMemAPI.h"

#include "appserver/CAppServer.h"
#include "interfaces/IMemAPI.h"
#include "widgets/CDial_KELVA.h"
#include "widgets/CFader_KELVA.h"
#include "widgets/CLabelDisplay_KELVA.h"
#include "widgets/CNameEditor_KELVA.h"
#include "widgets/COnOffButton_KELVA.h"
#include "widgets/CPopupItem_KELVA.h"
#include "widgets/CPopup_KELVA.h"
#include "widgets/CPullDownMenu_KELVA.h"
#include "widgets/CRadioButton_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace {

// A knob strip: frames of a dark cap with a pointer from -135 to +135 degrees.
QPixmap knobStrip(int frames, int size)
{
    // Frames are stacked vertically, frame f starting at y = f * size, so the widget's sub-image
    // count must equal frames.
    QPixmap strip(size, size * frames);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < frames; ++f) {
        const QRectF cell(0, f * size, size, size);
        const QPointF c = cell.center();
        QRadialGradient cap(c, size / 2.0);
        cap.setColorAt(0, QColor(90, 94, 108));
        cap.setColorAt(1, QColor(30, 32, 40));
        p.setPen(QPen(QColor(10, 10, 14), 1));
        p.setBrush(cap);
        p.drawEllipse(cell.adjusted(2, 2, -2, -2));
        // The angle runs linearly over the frames, which requires frames > 1. With 31 frames,
        // frame 15 gives -135 + 270 * 15 / 30 = 0 degrees, a pointer straight up. Using sin for x
        // and -cos for y makes 0 point up and positive angles turn clockwise.
        const double angle = (-135.0 + 270.0 * f / (frames - 1)) * M_PI / 180.0;
        const QPointF tip(c.x() + std::sin(angle) * (size / 2.0 - 5), c.y() - std::cos(angle) * (size / 2.0 - 5));
        p.setPen(QPen(QColor(255, 190, 60), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, tip);
    }
    return strip;
}

// A fader thumb: an enabled and a disabled frame.
QPixmap faderThumb(int w, int h)
{
    // Two frames stacked: frame 0 in light colours with a red centre line, frame 1 greyed out; the
    // fader is given two sub-images to match.
    QPixmap thumb(w, h * 2);
    thumb.fill(Qt::transparent);
    QPainter p(&thumb);
    for (int f = 0; f < 2; ++f) {
        const QRect r(1, f * h + 1, w - 2, h - 2);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, f == 0 ? QColor(220, 220, 225) : QColor(120, 120, 120));
        g.setColorAt(1, f == 0 ? QColor(140, 140, 150) : QColor(80, 80, 80));
        p.setPen(QColor(20, 20, 20));
        p.setBrush(g);
        p.drawRect(r);
        p.setPen(QPen(f == 0 ? QColor(230, 60, 40) : QColor(60, 60, 60), 2));
        p.drawLine(r.left() + 3, r.center().y(), r.right() - 3, r.center().y());
    }
    return thumb;
}

QPixmap faderGroove(int w, int h)
{
    // A dark 4-pixel slot down the middle, with tick marks every 12 pixels along the left edge.
    QPixmap groove(w, h);
    groove.fill(QColor(44, 46, 54));
    QPainter p(&groove);
    p.fillRect(w / 2 - 2, 6, 4, h - 12, QColor(10, 10, 12));
    p.setPen(QColor(120, 125, 140));
    for (int y = 8; y < h - 8; y += 12)
        p.drawLine(2, y, 6, y);
    return groove;
}

// Button faces: on, off, pressed, disabled.
QPixmap buttonStrip(int w, int h, const QColor &lit, const QString &text)
{
    // The order of the four faces is fixed: lit, off, pressed (the lit colour darkened), disabled.
    // Only the lit face has black text.
    const QColor colours[4] = {lit, QColor(60, 62, 72), lit.darker(160), QColor(90, 90, 90)};
    QPixmap strip(w, h * 4);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int r = 0; r < 4; ++r) {
        const QRect cell(0, r * h, w, h);
        p.setPen(QColor(10, 10, 10));
        p.setBrush(colours[r]);
        p.drawRoundedRect(cell.adjusted(1, 1, -2, -2), 3, 3);
        p.setPen(r == 0 ? Qt::black : QColor(200, 200, 200));
        p.drawText(cell, Qt::AlignCenter, text);
    }
    return strip;
}

QPixmap ledStrip(int size)
{
    // Frame 0 is the dark, unlit LED and frame 1 the lit one.
    QPixmap strip(size, size * 2);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(50, 20, 20));
    p.drawEllipse(QRect(2, 2, size - 4, size - 4));
    p.setBrush(QColor(255, 60, 40));
    p.drawEllipse(QRect(2, size + 2, size - 4, size - 4));
    return strip;
}

QPixmap tabStrip(int w, int h, const QStringList &names)
{
    // Row r shows tab r highlighted, so there is one frame per tab. Tabs split the width evenly;
    // 180 over three names gives 60 pixels each.
    QPixmap strip(w, h * int(names.size()));
    QPainter p(&strip);
    const int tabW = w / int(names.size());
    for (int row = 0; row < names.size(); ++row)
        for (int t = 0; t < names.size(); ++t) {
            const QRect r(t * tabW, row * h, tabW, h);
            p.fillRect(r, t == row ? QColor(200, 205, 220) : QColor(70, 72, 84));
            p.setPen(t == row ? Qt::black : QColor(200, 200, 200));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.drawText(r, Qt::AlignCenter, names.at(t));
        }
    return strip;
}

// A 16-pixel-high value readout with green text on a dark window colour.
CLabelDisplay_KELVA *valueLabel(QWidget *parent, int x, int y, int w = 70)
{
    auto *label = new CLabelDisplay_KELVA(parent);
    label->setGeometry(x, y, w, 16);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(20, 22, 28));
    pal.setColor(QPalette::WindowText, QColor(120, 230, 160));
    label->setPalette(pal);
    return label;
}

// A 14-pixel-high, 8-point caption in light grey.
QLabel *caption(QWidget *parent, const QString &text, int x, int y, int w = 90)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, w, 14);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(200, 200, 210));
    label->setPalette(pal);
    QFont f = label->font();
    f.setPointSize(8);
    label->setFont(f);
    return label;
}

// Holds the page by value and raw pointers to its children. The page owns the children through
// parenting, so all of them are destroyed together when the Gallery goes out of scope.
struct Gallery
{
    QWidget page;
    CDial_KELVA *pan = nullptr;
    CDial_KELVA *cutoff = nullptr;
    CFader_KELVA *volume = nullptr;
    COnOffButton_KELVA *mute = nullptr;
    COnOffButton_KELVA *solo = nullptr;
    CPopup_KELVA *rcvCh = nullptr;
    CPullDownMenu_KELVA *portaMode = nullptr;
    CTextSlider_KELVA *noteShift = nullptr;
    CTextSlider_KELVA *revSend = nullptr;
    StateDisplayWidget_KELVA *muteLed = nullptr;
    CRadioButton_KELVA *modes[2] = {nullptr, nullptr};
    CPixmapSwitcher_KELVA *tabs = nullptr;
    CNameEditor_KELVA *name = nullptr;
};

// Only creates and lays out the widgets and sets their images and named addresses. main fills the
// radio and menu texts and only then calls MAPI_assignServer on the page.
void build(Gallery &g)
{
    QWidget *page = &g.page;
    page->setWindowTitle(QStringLiteral("Controls bound to part 1"));
    page->resize(560, 330);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(36, 38, 46));
    pal.setColor(QPalette::WindowText, QColor(230, 230, 236));
    page->setPalette(pal);
    page->setAutoFillBackground(true);

    // Knobs with their value labels.
    caption(page, QStringLiteral("Pan (knob)"), 16, 10);
    g.pan = new CDial_KELVA(page);
    // 31 sub-images to match the 31 frames of knobStrip below.
    g.pan->setnSubImages(31);
    g.pan->setCombinedImage(knobStrip(31, 48));
    g.pan->setFocusColor(QColor(255, 120, 0));
    g.pan->move(20, 28);
    g.pan->setNamedAddress(QStringLiteral("FEkMixPart/kPartPan"));
    CLabelDisplay_KELVA *panText = valueLabel(page, 8, 80);
    QObject::connect(g.pan, &CDial_KELVA::textualValueChange, panText, &CLabelDisplay_KELVA::setText);

    caption(page, QStringLiteral("Cutoff (knob)"), 106, 10);
    g.cutoff = new CDial_KELVA(page);
    g.cutoff->setnSubImages(31);
    g.cutoff->setCombinedImage(knobStrip(31, 48));
    g.cutoff->move(110, 28);
    g.cutoff->setNumberToolTip(true);
    g.cutoff->setNamedAddress(QStringLiteral("FEkMixPart/kPartCutoff"));
    CLabelDisplay_KELVA *cutoffText = valueLabel(page, 98, 80);
    QObject::connect(g.cutoff, &CDial_KELVA::textualValueChange, cutoffText, &CLabelDisplay_KELVA::setText);

    // The fader.
    caption(page, QStringLiteral("Volume (fader)"), 196, 10);
    g.volume = new CFader_KELVA(page);
    g.volume->setThumbImage(faderThumb(28, 16));
    // Two sub-images to match faderThumb's two frames.
    g.volume->setnSubImages(2);
    g.volume->setPixmap(faderGroove(28, 180));
    g.volume->setFlipValues(true);
    g.volume->setTableId(0);
    g.volume->setFocusColor(QColor(255, 120, 0));
    g.volume->setGeometry(216, 28, 28, 180);
    g.volume->setNamedAddress(QStringLiteral("FEkMixPart/kPartVolume"));
    CLabelDisplay_KELVA *volumeText = valueLabel(page, 196, 212);
    QObject::connect(g.volume, &CFader_KELVA::textualValueChange, volumeText, &CLabelDisplay_KELVA::setText);

    // Buttons and the mute LED.
    caption(page, QStringLiteral("Mute / Solo"), 16, 108);
    g.mute = new COnOffButton_KELVA(page, "mute");
    g.mute->setnSubImages(4);
    g.mute->setCombinedImage(buttonStrip(44, 20, QColor(255, 200, 60), QStringLiteral("MUTE")));
    g.mute->move(16, 126);
    g.mute->setNamedAddress(QStringLiteral("FEkEditorSwitches/kPartMute"));
    g.solo = new COnOffButton_KELVA(page, "solo");
    g.solo->setnSubImages(4);
    g.solo->setCombinedImage(buttonStrip(44, 20, QColor(90, 220, 120), QStringLiteral("SOLO")));
    g.solo->move(66, 126);
    g.solo->setNamedAddress(QStringLiteral("FEkEditorSwitches/kPartSolo"));
    // The LED shares the mute button's named address, so the takeShots picture taken after
    // clicking mute shows it lit.
    g.muteLed = new StateDisplayWidget_KELVA(page);
    g.muteLed->setnSubImages(2);
    g.muteLed->setCombinedImage(ledStrip(16));
    g.muteLed->move(120, 128);
    g.muteLed->setNamedAddress(QStringLiteral("FEkEditorSwitches/kPartMute"));

    // Popup selector and pull-down menu.
    caption(page, QStringLiteral("Receive ch (popup)"), 16, 160, 120);
    g.rcvCh = new CPopup_KELVA(page);
    // Seventeen labels, "1" to "16" and "off", joined with ';'. At six columns the grid has three
    // rows.
    QStringList channels;
    for (int i = 1; i <= 16; ++i)
        channels << QString::number(i);
    channels << QStringLiteral("off");
    g.rcvCh->setGrouping(false);
    g.rcvCh->setLabels(channels.join(QLatin1Char(';')));
    g.rcvCh->setColumnsCount(6);
    g.rcvCh->setLabelSize(QSize(30, 18));
    g.rcvCh->setGeometry(16, 178, 60, 18);
    g.rcvCh->setNamedAddress(QStringLiteral("FEkMixPart/kPartRcvCh"));

    caption(page, QStringLiteral("Porta mode (menu)"), 16, 206, 120);
    g.portaMode = new CPullDownMenu_KELVA(page);
    g.portaMode->setGeometry(16, 224, 90, 18);
    g.portaMode->setAutoFillBackground(true);
    g.portaMode->setNamedAddress(QStringLiteral("FEkMixPart/kPartPortamentoMode"));

    // Text sliders.
    caption(page, QStringLiteral("Note shift (text slider)"), 290, 10, 150);
    g.noteShift = new CTextSlider_KELVA(page);
    g.noteShift->setUseTableId(true);
    g.noteShift->setTableId(0);
    g.noteShift->setGeometry(290, 28, 60, 18);
    g.noteShift->setNamedAddress(QStringLiteral("FEkMixPart/kPartNoteShift"));
    caption(page, QStringLiteral("Reverb send"), 290, 54, 150);
    g.revSend = new CTextSlider_KELVA(page);
    g.revSend->setRangeDiv(1);
    g.revSend->setFormatLabel(QStringLiteral("%.0f"));
    g.revSend->setGeometry(290, 72, 60, 18);
    g.revSend->setNamedAddress(QStringLiteral("FEkMixPart/kPartRevSend"));

    // Radio buttons over the part mode.
    caption(page, QStringLiteral("Part mode (radio)"), 290, 100, 150);
    auto *group = new QButtonGroup(page);
    // Both buttons share one address with on-values 0 and 1, and the QButtonGroup keeps them
    // exclusive. Their texts are set in main from the data's display table.
    for (int i = 0; i < 2; ++i) {
        g.modes[i] = new CRadioButton_KELVA(page);
        g.modes[i]->setOnValue(i);
        g.modes[i]->setGeometry(290 + 80 * i, 118, 76, 18);
        g.modes[i]->setNamedAddress(QStringLiteral("FEkMixPart/kPartPartMode"));
        QPalette rp = g.modes[i]->palette();
        rp.setColor(QPalette::WindowText, QColor(220, 220, 230));
        g.modes[i]->setPalette(rp);
        group->addButton(g.modes[i]);
    }

    // Unbound helpers: tab pictures and a name editor.
    caption(page, QStringLiteral("Tabs (pixmap switcher)"), 290, 146, 150);
    // Left unbound (no named address). Its three sub-images equal the number of tab names, and the
    // tab area covers the whole 180 x 18 strip.
    g.tabs = new CPixmapSwitcher_KELVA(page);
    const QStringList tabNames{QStringLiteral("Part"), QStringLiteral("EQ"), QStringLiteral("Env")};
    g.tabs->setnSubImages(3);
    g.tabs->setCombinedImage(tabStrip(180, 18, tabNames));
    g.tabs->setTabbed(true);
    g.tabs->setTabArea(QRect(0, 0, 180, 18));
    g.tabs->move(290, 164);
    caption(page, QStringLiteral("Name (name editor)"), 290, 192, 150);
    g.name = new CNameEditor_KELVA(page);
    g.name->setTrancateMode(CNameEditor_KELVA::StripTrailing);
    g.name->setGeometry(290, 210, 120, 20);
    g.name->setText(QStringLiteral("Grand Piano   "));
}

// The text the memory map shows for each value of a named parameter of
// part 1, from its minimum to its maximum.
QStringList valueTexts(IMemAPI *api, const QString &named)
{
    // The parsed address array is allocated by the service and freed here with delete[]. Only the
    // first address is used. If parsing fails the list comes back empty, and main then falls back
    // to plain numbers.
    QStringList texts;
    IMemAPI::TCompleteAddress parsed;
    if (api->MAPI_parse(parsed, &named) != KResult::Ok || parsed.count < 1 || !parsed.addresses) {
        delete[] parsed.addresses;
        return texts;
    }
    const IMemAPI::TSingleAddress_KELVA a = parsed.addresses[0];
    delete[] parsed.addresses;
    // A negative channel in the parsed address is read as channel 0.
    const short channel = a.channel >= 0 ? a.channel : 0;
    const int low = api->MAPI_getIndParamMin(a.element, a.param, channel, nullptr);
    const int high = api->MAPI_getIndParamMax(a.element, a.param, channel, nullptr);
    // At most 128 texts are produced. For example, a range of 0 to 200 yields the texts for 0
    // through 127.
    for (int v = low; v <= high && v - low < 128; ++v) {
        QString text;
        api->MAPI_getDisplayStringForValue(channel, 0, &text, nullptr, v, 0, a.element, a.param);
        texts << text.trimmed();
    }
    return texts;
}

void save(QWidget *w, const QString &folder, const QString &name)
{
    // Grabs only this widget, so open popups or menus do not appear; saveScreen is used for those.
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void saveScreen(const QString &folder, const QString &name)
{
    // Pending events are processed first so the latest changes are painted. The whole primary
    // screen is grabbed, and with no screen nothing is saved.
    QApplication::processEvents();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void settle(int ms)
{
    // Spins the event loop for ms milliseconds, with each pass limited to 10 ms, so the shot
    // sequence stays a straight line of code.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Steps the controls through their states and saves a picture of each;
// 2 when a user's click did not reach the memory.
int takeShots(Gallery &g, IMemAPI *api, ZantorIMemAPI *service, const QString &shots)
{
    int result = 0;
    saveScreen(shots, QStringLiteral("gallery"));
    save(&g.page, shots, QStringLiteral("page"));
    // Knob frames and fader travel through the memory, as the
    // instrument or another window would change them.
    const int panValues[] = {0, 32, 64, 96, 127};
    for (int v : panValues) {
        // Each value is written to two parameters through the memory with all dirty flags and
        // PostMarkDirty. The 50 ms settle lets the bound widgets repaint before their pictures are
        // saved under that value.
        api->MAPI_setIndParam(55, 14, 0, v, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
        api->MAPI_setIndParam(55, 13, 0, v, api->MAPI_dirtyAllFlags(nullptr), IMemAPI::PostMarkDirty);
        settle(50);
        save(g.pan, shots, QStringLiteral("knob-%1").arg(v));
        save(g.volume, shots, QStringLiteral("fader-%1").arg(v));
    }
    // Button states.
    save(g.mute, shots, QStringLiteral("mute-off"));
    // The modified flag is cleared right before the click, so documentModified afterwards reflects
    // only this click. A failed check sets exit code 2, but the remaining shots are still taken.
    service->setDocumentModified(false);
    g.mute->click();
    settle(50);
    save(g.mute, shots, QStringLiteral("mute-on"));
    if (!service->documentModified()) {
        std::fprintf(stderr, "rx12-widget-gallery: a click on a bound button did not reach the memory\n");
        result = 2;
    }
    save(g.muteLed, shots, QStringLiteral("led-on"));
    // The solo button is disabled only for its picture and re-enabled straight away.
    g.solo->setEnabled(false);
    save(g.solo, shots, QStringLiteral("solo-disabled"));
    g.solo->setEnabled(true);
    // The window is activated and allowed to settle first so that setFocus takes effect and the
    // focus colour shows in the pictures.
    g.page.activateWindow();
    settle(50);
    g.pan->setFocus();
    settle(50);
    save(g.pan, shots, QStringLiteral("knob-focus"));
    g.volume->setFocus();
    settle(50);
    save(g.volume, shots, QStringLiteral("fader-focus"));
    save(&g.page, shots, QStringLiteral("page-changed"));
    // The popup grid open.
    g.rcvCh->dynamicPopup();
    settle(200);
    saveScreen(shots, QStringLiteral("popup-open"));
    // The grid picture is skipped when the popup has no item widget.
    if (CPopupItem_KELVA *grid = g.rcvCh->PopupItem())
        save(grid, shots, QStringLiteral("popup-grid"));
    g.rcvCh->cancel();
    // The grid near the right edge of the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The selector's button 40 pixels from the screen's right edge.
    g.page.move(area.right() - 40 - g.rcvCh->x(), 200);
    // Example: with the screen's right edge at 1919 and the selector at x 16 on the page, the page
    // moves to 1863, which puts the selector at 1879.
    settle(100);
    g.rcvCh->dynamicPopup();
    settle(200);
    saveScreen(shots, QStringLiteral("popup-edge"));
    g.rcvCh->cancel();
    // The page is moved back before the menu shot so the menu opens in the normal position.
    g.page.move(20, 20);
    // The pull-down menu open.
    g.portaMode->popup();
    settle(200);
    saveScreen(shots, QStringLiteral("menu-open"));
    // The menu is hidden directly rather than closed through the widget.
    g.portaMode->menu()->hide();
    settle(50);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application server is released on every exit path, after the memory interface and the
    // factory.
    CAppServer *server = CAppServer::Instance();
    QString shots;
    const QStringList args = QApplication::arguments();
    // --shots only counts when a folder follows it. Otherwise shots stays empty and the gallery
    // runs interactively. The folder is created if it is missing.
    const int at = int(args.indexOf(QStringLiteral("--shots")));
    if (at >= 0 && at + 1 < args.size()) {
        shots = args.at(at + 1);
        QDir().mkpath(shots);
    }

    IKUnknown *factory = MemAPI_Factory();
    void *out = nullptr;
    // If the service cannot be obtained, the factory and server are released and the program exits
    // with 1 before any widget exists.
    if (factory->QueryInterface(IID_IMemAPI(), &out) != KResult::Ok || !out) {
        std::fprintf(stderr, "rx12-widget-gallery: the parameter memory service did not start\n");
        factory->Release();
        server->release();
        return 1;
    }
    auto *api = static_cast<IMemAPI *>(out);

    int result = 0;
    {
        Gallery g;
        build(g);
        // The texts are the data's own (its display tables), as the pages
        // take them; the menu's items come before binding, so the label
        // shows the value.
        const QStringList modes = valueTexts(api, QStringLiteral("FEkMixPart/kPartPartMode"));
        for (int i = 0; i < 2; ++i)
            g.modes[i]->setText(modes.value(i, QString::number(i)));
        g.portaMode->setMenuItemList(valueTexts(api, QStringLiteral("FEkMixPart/kPartPortamentoMode")).join(QLatin1Char(';')));
        // Called after the radio texts and menu items are in place.
        api->MAPI_assignServer(&g.page, 0);
        g.page.show();
        g.page.move(20, 20);

        if (shots.isEmpty()) {
            result = app.exec();
        } else {
            // Binding gets 300 ms to finish before the check. If the interface is not a
            // ZantorIMemAPI, or the document already reads as modified, the program exits with 2
            // and takes no shots.
            settle(300);
            auto *service = dynamic_cast<ZantorIMemAPI *>(api);
            if (!service || service->documentModified()) {
                std::fprintf(stderr, "rx12-widget-gallery: binding the controls changed the document\n");
                result = 2;
            } else {
                result = takeShots(g, api, service, shots);
            }
        }
    }
    api->Release();
    factory->Release();
    server->release();
    return result;
}
