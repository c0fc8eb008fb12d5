#include "addons/dialogs/WaveSelectDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/KListBox.h"
#include "addons/dialogs/ParamAccess_p.h"
#include "interfaces/IZantorVoiceData.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
const char *const kContext = "WaveSelectDialog";
} // namespace

WaveSelectDialog::WaveSelectDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setObjectName(QLatin1String(name ? name : "WaveSelectDialog"));
    setModal(modal);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("WaveSelectDialogLayout"));
    outer->setContentsMargins(11, 11, 11, 11);
    outer->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("layout5"));
    column->setSpacing(6);
    textLabel1 = new QLabel(this);
    textLabel1->setObjectName(QStringLiteral("textLabel1"));
    BankCombo = new QComboBox(this);
    BankCombo->setObjectName(QStringLiteral("BankCombo"));
    WaveListBox = new KListBox(this, "WaveListBox");
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("layout4"));
    buttons->setSpacing(6);
    MonitorCheck = new QCheckBox(this);
    MonitorCheck->setObjectName(QStringLiteral("MonitorCheck"));
    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(MonitorCheck);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    column->addWidget(textLabel1);
    column->addWidget(BankCombo);
    column->addWidget(WaveListBox);
    column->addLayout(buttons);
    outer->addLayout(column);

    languageChange();
    resize(QSize(263, 344).expandedTo(minimumSizeHint()));

    connect(WaveListBox, &QListWidget::currentRowChanged, this, &WaveSelectDialog::selectVoice);
    connect(OKButton, &QPushButton::clicked, this, &WaveSelectDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &WaveSelectDialog::reject);
    connect(MonitorCheck, &QCheckBox::stateChanged, this, &WaveSelectDialog::selectVoice);
    DialogSupport::applyStyle(this);
}

void WaveSelectDialog::languageChange()
{
    setWindowTitle(QApplication::translate(kContext, "Wave Select"));
    textLabel1->setText(QApplication::translate(kContext, "Bank:"));
    BankCombo->clear();
    BankCombo->addItem(QApplication::translate(kContext, "Preset"));
    BankCombo->addItem(QApplication::translate(kContext, "User"));
    MonitorCheck->setText(QApplication::translate(kContext, "Monitor"));
    OKButton->setText(QApplication::translate(kContext, "OK"));
    CancelButton->setText(QApplication::translate(kContext, "Cancel"));
}

void WaveSelectDialog::setNormalElement(int element)
{
    if (element < 1 || element > 4)
        return;
    m_element = element;
    m_channel = element;
}

void WaveSelectDialog::getWaveValue(int &value, int &min, int &max)
{
    const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
    if (!a.valid)
        return;
    value = memapi()->MAPI_getIndParam(a.element, a.param, short(m_channel), false, nullptr);
    min = memapi()->MAPI_getIndParamMin(a.element, a.param, short(m_channel), nullptr);
    max = memapi()->MAPI_getIndParamMax(a.element, a.param, short(m_channel), nullptr);
}

void WaveSelectDialog::setWaveValue(int value)
{
    const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
    if (!a.valid)
        return;
    memapi()->MAPI_setIndParam(a.element, a.param, short(m_channel), value, 0, IMemAPI::PostMarkDirty);
}

int WaveSelectDialog::execute()
{
    if (IMemAPI *memory = memapi()) {
        if (m_element > 0) {
            m_channel = m_element - 1;
            memory->MAPI_assignServer(this, m_element - 1);
        } else {
            QObject *session = memory->MAPI_qself();
            if (auto *data = session ? qobject_cast<IZantorVoiceData *>(session) : nullptr)
                m_channel = data->getCurrDrumKeyChannel();
        }
        getWaveValue(m_valueAtStart, m_min, m_max);
        if (m_max == 1024)
            m_max = 1023;
        updateList(m_valueAtStart);
        MonitorCheck->hide();
    }
    // The wave list has no banks.
    BankCombo->hide();
    textLabel1->hide();
    if (QLayout *column = findChild<QLayout *>(QStringLiteral("layout5"))) {
        column->removeWidget(BankCombo);
        column->removeWidget(textLabel1);
    }
    const QPointer<WaveSelectDialog> self(this);
    const int result = exec();
    if (self)
        deleteLater();
    return result;
}

void WaveSelectDialog::updateList(int value)
{
    if (!memapi() || !WaveListBox)
        return;
    {
        const QSignalBlocker blocker(WaveListBox);
        WaveListBox->clear();
        m_rowValues.clear();
        const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
        for (int v = m_min; a.valid && v <= m_max; ++v) {
            QString text;
            memapi()->MAPI_getDisplayStringForValue(short(m_channel), 0, &text, nullptr, v, 0, a.element, a.param);
            if (text.isEmpty())
                continue;
            WaveListBox->addItem(text);
            m_rowValues.append(v);
        }
        const int row = m_rowValues.indexOf(value);
        if (!m_rowValues.isEmpty())
            WaveListBox->setCurrentRow(row >= 0 ? row : 0);
        DialogSupport::showEmptyState(WaveListBox, OKButton, m_rowValues.isEmpty());
    }
    updateFromList();
}

void WaveSelectDialog::updateFromList()
{
    const int row = WaveListBox->currentRow();
    if (row < 0 || row >= m_rowValues.size())
        return;
    setWaveValue(m_rowValues.at(row));
}

void WaveSelectDialog::selectVoice(int)
{
    updateFromList();
}

void WaveSelectDialog::accept()
{
    updateFromList();
    QDialog::accept();
}

void WaveSelectDialog::reject()
{
    // Nothing was ever read when the list is empty: nothing to put back.
    if (!m_rowValues.isEmpty())
        setWaveValue(m_valueAtStart);
    QDialog::reject();
}
