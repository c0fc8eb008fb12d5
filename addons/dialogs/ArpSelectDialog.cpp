#include "addons/dialogs/ArpSelectDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/KListBox.h"
#include "addons/dialogs/ParamAccess_p.h"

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
const char *const kContext = "ArpSelectDialog";
constexpr int kNoType = 16383;
enum { PresetBank = 0, UserBank = 1, NoTypeBank = 2 };
} // namespace

ArpSelectDialog::ArpSelectDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setObjectName(QLatin1String(name ? name : "ArpSelectDialog"));
    setModal(modal);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("ArpSelectDialogLayout"));
    outer->setContentsMargins(11, 11, 11, 11);
    outer->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("layout5"));
    column->setSpacing(6);
    textLabel1 = new QLabel(this);
    textLabel1->setObjectName(QStringLiteral("textLabel1"));
    BankCombo = new QComboBox(this);
    BankCombo->setObjectName(QStringLiteral("BankCombo"));
    ArpListBox = new KListBox(this, "ArpListBox");
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("layout4"));
    buttons->setSpacing(6);
    MonitorCheck = new QCheckBox(this);
    MonitorCheck->setObjectName(QStringLiteral("MonitorCheck"));
    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(MonitorCheck);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    column->addWidget(textLabel1);
    column->addWidget(BankCombo);
    column->addWidget(ArpListBox);
    column->addLayout(buttons);
    outer->addLayout(column);

    languageChange();
    resize(QSize(274, 328).expandedTo(minimumSizeHint()));

    connect(ArpListBox, &QListWidget::currentRowChanged, this, &ArpSelectDialog::selectVoice);
    connect(BankCombo, QOverload<int>::of(&QComboBox::activated), this, &ArpSelectDialog::selectBank);
    connect(OKButton, &QPushButton::clicked, this, &ArpSelectDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &ArpSelectDialog::reject);
    connect(MonitorCheck, &QCheckBox::stateChanged, this, &ArpSelectDialog::selectVoice);
    DialogSupport::applyStyle(this);
}

void ArpSelectDialog::languageChange()
{
    setWindowTitle(QApplication::translate(kContext, "Arp Select"));
    textLabel1->setText(QApplication::translate(kContext, "Bank:"));
    BankCombo->clear();
    BankCombo->addItem(QApplication::translate(kContext, "Preset"));
    BankCombo->addItem(QApplication::translate(kContext, "User"));
    MonitorCheck->setText(QApplication::translate(kContext, "Monitor"));
    OKButton->setText(QApplication::translate(kContext, "OK"));
    CancelButton->setText(QApplication::translate(kContext, "Cancel"));
}

int ArpSelectDialog::minParamUser()
{
    int value = 0, min = 0, max = 0;
    if (!queryRange())
        return 8192;
    getArpValue(value, min, max);
    return min;
}

int ArpSelectDialog::maxParamUser()
{
    int value = 0, min = 0, max = 0;
    if (!queryRange())
        return 8447;
    getArpValue(value, min, max);
    return max;
}

int ArpSelectDialog::minParamPreset()
{
    int value = 0, min = 0, max = 0;
    if (!queryRange())
        return 0;
    getArpValue(value, min, max);
    return min;
}

int ArpSelectDialog::maxParamPreset()
{
    int value = 0, min = 0, max = 0;
    if (!queryRange())
        return 1786;
    getArpValue(value, min, max);
    return max;
}

void ArpSelectDialog::getArpValue(int &value, int &min, int &max)
{
    const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
    if (!a.valid)
        return;
    value = memapi()->MAPI_getIndParam(a.element, a.param, a.channel, false, nullptr);
    min = memapi()->MAPI_getIndParamMin(a.element, a.param, a.channel, nullptr);
    max = memapi()->MAPI_getIndParamMax(a.element, a.param, a.channel, nullptr);
}

void ArpSelectDialog::setArpValue(int value)
{
    const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
    if (!a.valid)
        return;
    memapi()->MAPI_setIndParam(a.element, a.param, a.channel, value, 0, IMemAPI::PostMarkDirty);
}

int ArpSelectDialog::execute()
{
    setWindowTitle(caption());
    int min = 0, max = 0;
    getArpValue(m_valueAtStart, min, max);
    updateList(m_valueAtStart);
    MonitorCheck->hide();
    const QPointer<ArpSelectDialog> self(this);
    const int result = exec();
    if (self)
        deleteLater();
    return result;
}

void ArpSelectDialog::updateList(int value)
{
    if (!memapi() || !ArpListBox)
        return;
    const int presetMin = minParamPreset(), presetMax = maxParamPreset();
    const int userMin = minParamUser(), userMax = maxParamUser();
    {
        // Filling the list highlights items; only the final choice is written.
        const QSignalBlocker blocker(ArpListBox);
        ArpListBox->clear();
        m_rowValues.clear();
        if (value >= presetMin && value <= presetMax) {
            m_bank = PresetBank;
        } else if (value >= userMin && value <= userMax) {
            m_bank = UserBank;
        } else {
            m_bank = value == kNoType ? NoTypeBank : PresetBank;
            value = 0;
        }
        if (m_bank != NoTypeBank && BankCombo->currentIndex() != m_bank)
            BankCombo->setCurrentIndex(m_bank);

        if (m_bank == NoTypeBank) {
            ArpListBox->addItem(QApplication::translate(kContext, "No Type"));
            m_rowValues.append(kNoType);
        } else if (m_bank == UserBank) {
            for (int v = userMin; v <= userMax; ++v) {
                ArpListBox->addItem(QStringLiteral("User ") + QString::number(v - userMin + 1));
                m_rowValues.append(v);
            }
        } else {
            const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
            for (int v = presetMin; a.valid && v <= presetMax; ++v) {
                QString text;
                memapi()->MAPI_getDisplayStringForValue(a.channel, 0, &text, nullptr, v, 0, a.element, a.param);
                // Values without a text have no row: the rows are mapped to
                // their values, not counted from the minimum.
                if (text.isEmpty())
                    continue;
                ArpListBox->addItem(text);
                m_rowValues.append(v);
            }
        }
        const int row = m_rowValues.indexOf(value);
        if (!m_rowValues.isEmpty())
            ArpListBox->setCurrentRow(row >= 0 ? row : 0);
        DialogSupport::showEmptyState(ArpListBox, OKButton, m_rowValues.isEmpty());
    }
    updateFromList();
}

void ArpSelectDialog::updateFromList()
{
    const int row = ArpListBox->currentRow();
    if (row < 0 || row >= m_rowValues.size())
        return;
    setArpValue(m_rowValues.at(row));
}

void ArpSelectDialog::selectBank(int bank)
{
    if (bank == PresetBank)
        updateList(minParamPreset());
    else if (bank == UserBank)
        updateList(minParamUser());
    else
        updateList(kNoType);
}

void ArpSelectDialog::selectVoice(int)
{
    updateFromList();
}

void ArpSelectDialog::accept()
{
    updateFromList();
    QDialog::accept();
}

void ArpSelectDialog::reject()
{
    setArpValue(m_valueAtStart);
    QDialog::reject();
}
