/*
 * Lets the user pick an arpeggio parameter value from a list, reading and writing it through
 * memapi at memAddr, both supplied by subclasses. execute reads the starting value and fills the
 * list. updateList picks the bank from the value's range and builds the rows, and m_rowValues maps
 * each row back to its value. Every row change writes that value at once through updateFromList;
 * accept writes it again and closes, and reject writes the starting value back. The range methods
 * ask the instrument only when queryRange is true; otherwise fixed defaults apply.
 */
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
const char *const kArpContext = "ArpSelectDialog";
// The value that stands for no arpeggio type. It lies outside the default preset and user ranges,
// so updateList gives it its own bank.
constexpr int kNoType = 16383;
// Preset and user equal BankCombo's item indexes.
enum { PresetBank = 0, UserBank = 1, NoTypeBank = 2 };
} // namespace

ArpSelectDialog::ArpSelectDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setObjectName(QLatin1String(name ? name : "ArpSelectDialog"));
    setModal(modal);
    // The shared builder makes the widgets and layouts; their pointers are copied into the public
    // members.
    const DialogSupport::SelectListForm form =
        DialogSupport::buildSelectListForm(this, "ArpSelectDialogLayout", "ArpListBox");
    textLabel1 = form.label;
    BankCombo = form.bank;
    ArpListBox = form.list;
    MonitorCheck = form.monitor;
    OKButton = form.ok;
    CancelButton = form.cancel;
    OKButton->setDefault(true);

    languageChange();
    resize(QSize(274, 328).expandedTo(minimumSizeHint()));

    // A row change and a toggle of the Monitor box both rewrite the highlighted value.
    connect(ArpListBox, &QListWidget::currentRowChanged, this, &ArpSelectDialog::selectVoice);
    connect(BankCombo, QOverload<int>::of(&QComboBox::activated), this, &ArpSelectDialog::selectBank);
    connect(OKButton, &QPushButton::clicked, this, &ArpSelectDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &ArpSelectDialog::reject);
    connect(MonitorCheck, &QCheckBox::stateChanged, this, &ArpSelectDialog::selectVoice);
    DialogSupport::applyDialogLook(this);
}

void ArpSelectDialog::languageChange()
{
    DialogSupport::translateSelectListForm(
        this, {textLabel1, BankCombo, ArpListBox, MonitorCheck, OKButton, CancelButton}, kArpContext, "Arp Select");
}

// Without a queried range, user values default to 8192..8447, which is 256 entries. With one, min
// and max come from the instrument read, and value is discarded.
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

// Preset values default to 0..1786.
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

// The address comes from memAddr parsed against memapi, and the read uses the address's own
// channel.
void ArpSelectDialog::getArpValue(int &value, int &min, int &max)
{
    const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
    DialogsInternal::readParam(memapi(), a, a.channel, value, min, max);
}

void ArpSelectDialog::setArpValue(int value)
{
    const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
    DialogsInternal::writeParam(memapi(), a, a.channel, value);
}

// The value at start is captured before the list fills, because filling writes the highlighted
// value and reject needs the original.
int ArpSelectDialog::execute()
{
    setWindowTitle(caption());
    int min = 0, max = 0;
    getArpValue(m_valueAtStart, min, max);
    updateList(m_valueAtStart);
    // The Monitor box is not offered in this dialog.
    MonitorCheck->hide();
    const QPointer<ArpSelectDialog> self(this);
    const int result = exec();
    if (self)
        deleteLater();
    return result;
}

// Example with the default ranges: 8200 falls in 8192..8447, so the user bank lists User 1 to User
// 256 and highlights User 9. 16383 lists only No Type. 5000 fits neither range, so the preset bank
// shows with value 0.
void ArpSelectDialog::updateList(int value)
{
    // Without a memory interface, nothing is read or written.
    if (!memapi() || !ArpListBox)
        return;
    const int presetMin = minParamPreset(), presetMax = maxParamPreset();
    const int userMin = minParamUser(), userMax = maxParamUser();
    {
        // Filling the list highlights items; only the final choice is written.
        const QSignalBlocker blocker(ArpListBox);
        ArpListBox->clear();
        m_rowValues.clear();
        // Preset is checked first, so a value in both ranges counts as preset.
        if (value >= presetMin && value <= presetMax) {
            m_bank = PresetBank;
        } else if (value >= userMin && value <= userMax) {
            m_bank = UserBank;
        } else {
            m_bank = value == kNoType ? NoTypeBank : PresetBank;
            value = 0;
        }
        // The no-type bank leaves the combo as it is.
        if (m_bank != NoTypeBank && BankCombo->currentIndex() != m_bank)
            BankCombo->setCurrentIndex(m_bank);

        if (m_bank == NoTypeBank) {
            ArpListBox->addItem(QApplication::translate(kArpContext, "No Type"));
            m_rowValues.append(kNoType);
        } else if (m_bank == UserBank) {
            for (int v = userMin; v <= userMax; ++v) {
                ArpListBox->addItem(QStringLiteral("User ") + QString::number(v - userMin + 1));
                m_rowValues.append(v);
            }
        } else {
            const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
            // Preset rows come from the parameter's display texts for presetMin..presetMax, and
            // their values are appended to m_rowValues.
            DialogsInternal::addValueRows(memapi(), a, a.channel, presetMin, presetMax, ArpListBox, m_rowValues);
        }
        // A value with no row highlights row 0; an empty list disables OK.
        DialogSupport::selectValueRow(ArpListBox, OKButton, m_rowValues, value);
    }
    // Runs after the blocker ends, so the highlighted row is written exactly once.
    updateFromList();
}

void ArpSelectDialog::updateFromList()
{
    // No row, or a row beyond the mapped values (such as the empty-state row), writes nothing.
    const int row = ArpListBox->currentRow();
    if (row < 0 || row >= m_rowValues.size())
        return;
    setArpValue(m_rowValues.at(row));
}

void ArpSelectDialog::selectBank(int bank)
{
    // Switching bank jumps to that bank's first value; any other index lists no type.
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
    // Undoes the live writes made while browsing.
    setArpValue(m_valueAtStart);
    QDialog::reject();
}
