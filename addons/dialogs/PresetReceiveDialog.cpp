#include "addons/dialogs/PresetReceiveDialog.h"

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
#include <QLayout>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

PresetReceiveDialog::PresetReceiveDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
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
    ReceiveProgressBar = placeBar(this, "ReceiveProgressBar", QRect(12, 172, 282, 22));
    Status = place<QLabel>(this, "Status", QRect(10, 172, 291, 21));
    Status->setAlignment(Qt::AlignCenter);
    StartButton = place<QPushButton>(this, "StartButton", QRect(112, 201, 82, 25));
    StopButton = place<QPushButton>(this, "StopButton", QRect(111, 201, 82, 25));

    languageChange();
    TransferSupport::applyLook(this);
    // The status is a warning: red on whatever the panel is.
    QPalette red = Status->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x50, 0x50));
    Status->setPalette(red);

    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(StartButton, &QPushButton::clicked, this, &PresetReceiveDialog::StartTransfer);
    connect(StopButton, &QPushButton::clicked, this, &PresetReceiveDialog::stopTransfer);
    connect(SetupButton, &QPushButton::clicked, this, &PresetReceiveDialog::launchSetup);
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
    mem->MAPI_slotSignal("1requestPresetVoiceBulk()", this, "2startBulkTransfer()", on);
    mem->MAPI_signalSlot("2bulkProgressChanged(int)", this, "1setProgress(int)", on);
    mem->MAPI_signalSlot("2bulkRcvErrorOccurred(int)", this, "1getBulkRcvError(int)", on);
    mem->MAPI_slotSignal("1stopBulkRequest()", this, "2stopBulkTransfer()", on);
}

int PresetReceiveDialog::execute()
{
    QPointer<PresetReceiveDialog> alive(this);
    TransferSupport::fixSize(this);
    if (frame->layout())
        frame->layout()->activate();
    TransferSupport::fitText(textLabel1);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PresetReceiveDialog::timeout);
    int result = QDialog::Rejected;
    if (IMemAPI *mem = memapi()) {
        connectSession(mem, true);
        StopButton->hide();
        // Offered only while the preset voices were never received.
        IPrefsQuery_KELVA *prefs = mem->MAPI_prefs();
        if (prefs && prefs->getProperty(518).toInt() == 0)
            result = exec();
        if (alive)
            connectSession(mem, false);
    }
    if (alive)
        deleteLater();
    return result;
}

void PresetReceiveDialog::StartTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    CloseButton->setEnabled(false);
    SetupButton->setEnabled(false);
    StopButton->show();
    StartButton->hide();
    ReceiveProgressBar->show();
    Status->hide();
    if (m_timer)
        m_timer->start(TransferTimes::current().firstReportMs);
    emit startBulkTransfer();
}

void PresetReceiveDialog::stopTransfer()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    SetupButton->setEnabled(true);
    CloseButton->setEnabled(true);
    StopButton->hide();
    StartButton->show();
    emit stopBulkTransfer();
}

void PresetReceiveDialog::setProgress(int percent)
{
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::post(this, &TransferSupport::deliver<PresetReceiveDialog, &PresetReceiveDialog::setProgress>, percent);
        return;
    }
    if (m_timer)
        m_timer->stop();
    ReceiveProgressBar->setValue(percent);
    if (percent == 100) {
        SetupButton->setEnabled(true);
        CloseButton->setEnabled(true);
        StartButton->show();
        StopButton->hide();
    } else if (m_timer) {
        m_timer->start(TransferTimes::current().presetNextMs);
    }
}

void PresetReceiveDialog::getBulkRcvError(int code)
{
    if (code == 0)
        return;
    if (!NS_Utilities::mainThreadRunning()) {
        TransferSupport::post(this, &TransferSupport::deliver<PresetReceiveDialog, &PresetReceiveDialog::getBulkRcvError>, code);
        return;
    }
    if (m_timer)
        m_timer->stop();
    stopTransfer();
    ReceiveProgressBar->hide();
    const QString text = TransferSupport::receiveErrorText(code);
    if (!text.isEmpty())
        Status->setText(text);
    Status->show();
}

void PresetReceiveDialog::timeout()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    stopTransfer();
    ReceiveProgressBar->hide();
    Status->setText(TransferSupport::timeoutText());
    Status->show();
}

void PresetReceiveDialog::launchSetup()
{
    setupDialog();
}

void PresetReceiveDialog::abortForTeardown()
{
    if (!NS_Utilities::mainThreadRunning())
        return;
    if (m_timer)
        m_timer->stop();
    if (StopButton->isVisible())
        emit stopBulkTransfer();
    done(QDialog::Rejected);
}
