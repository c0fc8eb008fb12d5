/*
 * Builds the preset voice prompt and runs one receive through the session. Start disables Close
 * and Setup, arms the report timer and emits startBulkTransfer. The base class's progress, error
 * and timeout handling then ends in received, receiveFailed or timeout, and each of these returns
 * the buttons to idle through setIdle. A disabled Close button is the dialog's only record that a
 * receive runs, so every path that ends one must re-enable it.
 */
#include "addons/dialogs/PresetReceiveDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"
#include "addons/dialogs/TransferTimes.h"

#include "interfaces/IMemAPI.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>

PresetReceiveDialog::PresetReceiveDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : ReceiveDialogBase(parent, name, modal, f)
{
    setCursor(Qt::ArrowCursor);
    resize(303, 237);
    setMinimumSize(303, 237);

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(12, 12, 284, 146);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(11, 11, 11, 11);
    row->setSpacing(6);
    textLabel1 = new QLabel(frame);
    textLabel1->setObjectName(QStringLiteral("textLabel1"));
    textLabel1->setWordWrap(true);
    textLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(textLabel1, 1);
    row->addItem(new QSpacerItem(20, 47, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    CloseButton = new QPushButton(frame);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(CloseButton);
    buttons->addItem(new QSpacerItem(16, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
    SetupButton = new QPushButton(frame);
    SetupButton->setObjectName(QStringLiteral("SetupButton"));
    buttons->addWidget(SetupButton);
    buttons->addItem(new QSpacerItem(22, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addLayout(buttons);

    using namespace TransferSupport;
    // The bar and Status share nearly the same rectangle, as do Start and Stop; showStatus and
    // setIdle show only one of each pair at a time.
    ReceiveProgressBar = placeBar(this, "ReceiveProgressBar", QRect(12, 172, 282, 22));
    Status = place<QLabel>(this, "Status", QRect(10, 172, 291, 21));
    Status->setAlignment(Qt::AlignCenter);
    StartButton = place<QPushButton>(this, "StartButton", QRect(112, 201, 82, 25));
    StopButton = place<QPushButton>(this, "StopButton", QRect(111, 201, 82, 25));

    // The texts are set before the look is applied, and the red palette comes after both, so it is
    // the last palette change made to Status here.
    languageChange();
    DialogSupport::applyDialogLook(this);
    // The status is a warning: red on whatever the panel is.
    QPalette red = Status->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x50, 0x50));
    Status->setPalette(red);

    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(StartButton, &QPushButton::clicked, this, &PresetReceiveDialog::StartTransfer);
    connect(StopButton, &QPushButton::clicked, this, &PresetReceiveDialog::stopTransfer);
    connect(SetupButton, &QPushButton::clicked, this, &PresetReceiveDialog::launchSetup);
    // init hides Status last, so a new dialog shows the bar and not the status text set by
    // languageChange.
    init();
}

PresetReceiveDialog::~PresetReceiveDialog() = default;

void PresetReceiveDialog::init()
{
    Status->hide();
}

void PresetReceiveDialog::languageChange()
{
    const char *context = "PresetReceiveDialog";
    setWindowTitle(QApplication::translate(context, "Receive Preset Voices"));
    textLabel1->setText(QApplication::translate(
        context, "Preset Voice data must be loaded.\nIn order to load Preset Voice data appropriate ports must be "
                 "selected. \nPress the \"Setup\" button and select the ports, then press the \"Start\" button."));
    CloseButton->setText(QApplication::translate(context, "&Close"));
    CloseButton->setShortcut(QKeySequence(QApplication::translate(context, "Alt+C")));
    SetupButton->setText(QApplication::translate(context, "&Setup"));
    SetupButton->setShortcut(QKeySequence(QApplication::translate(context, "Alt+S")));
    StartButton->setText(QApplication::translate(context, "Start"));
    StopButton->setText(QApplication::translate(context, "Stop"));
    Status->setText(QApplication::translate(context, "textLabel1"));
}

void PresetReceiveDialog::connectSession(IMemAPI *mem, bool on)
{
    // Qt's method prefixes mark slots with 1 and signals with 2; these five pairs link the dialog
    // and the session, and passing on as false undoes the same pairs.
    mem->MAPI_slotSignal("1requestPresetVoiceBulk()", this, "2startBulkTransfer()", on);
    mem->MAPI_signalSlot("2bulkProgressChanged(int)", this, "1setProgress(int)", on);
    mem->MAPI_signalSlot("2bulkRcvErrorOccurred(int)", this, "1getBulkRcvError(int)", on);
    mem->MAPI_signalSlot("2bulkTransferEnded(int)", this, "1transferEnded(int)", on);
    mem->MAPI_slotSignal("1stopBulkRequest()", this, "2stopBulkTransfer()", on);
}

int PresetReceiveDialog::run(IMemAPI *mem)
{
    // Stop stays hidden until Start is pressed. Without prefs the dialog is never shown and the
    // result is Rejected.
    StopButton->hide();
    // Offered only while the preset voices were never received.
    IPrefsQuery_KELVA *prefs = mem->MAPI_prefs();
    if (prefs && prefs->getProperty(518).toInt() == 0)
        return exec();
    return QDialog::Rejected;
}

void PresetReceiveDialog::StartTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // transferRunning reads the disabled Close, so progress and errors are taken only from here
    // until setIdle.
    CloseButton->setEnabled(false);
    SetupButton->setEnabled(false);
    StopButton->show();
    StartButton->hide();
    ReceiveProgressBar->show();
    Status->hide();
    // The timer is armed before the request goes out, so an instrument that never answers still
    // ends in timeout after firstReportMs.
    waitForReport(TransferTimes::current().firstReportMs);
    emit startBulkTransfer();
}

void PresetReceiveDialog::setIdle()
{
    // Leaves the bar and Status as they are, so a finished receive still shows its last progress
    // or message.
    SetupButton->setEnabled(true);
    CloseButton->setEnabled(true);
    StopButton->hide();
    StartButton->show();
}

void PresetReceiveDialog::stopTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // The buttons go idle before the signal, so transferRunning is already false when the session
    // reacts to the stop.
    setIdle();
    emit stopBulkTransfer();
}

int PresetReceiveDialog::nextReportMs() const
{
    return TransferTimes::current().presetNextMs;
}

void PresetReceiveDialog::received()
{
    setIdle();
}

bool PresetReceiveDialog::transferRunning() const
{
    // Close is disabled exactly while a receive runs.
    return !CloseButton->isEnabled();
}

void PresetReceiveDialog::showStatus(const QString &text)
{
    ReceiveProgressBar->hide();
    // An empty text keeps whatever Status showed before.
    if (!text.isEmpty())
        Status->setText(text);
    Status->show();
}

void PresetReceiveDialog::receiveFailed(const QString &text)
{
    setIdle();
    // setIdle comes first, so a failure leaves the dialog ready for another Start, with the reason
    // shown in place of the bar.
    showStatus(text);
}

void PresetReceiveDialog::timeout()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    // Stops the session's request as the Stop button does, then replaces the bar with the timeout
    // text.
    stopTransfer();
    showStatus(TransferSupport::timeoutText());
}

void PresetReceiveDialog::launchSetup()
{
    setupDialog();
}
