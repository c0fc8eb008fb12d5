/*
 * Lists the values of one wave parameter by their display texts and writes each highlighted value
 * to the parameter at once. execute() chooses the channel, reads the value and range, fills the
 * list through updateList() and hides the unused bank row. OK writes the current row again, and
 * Cancel writes the starting value back. The dialog schedules its own deletion when exec()
 * returns.
 */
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
const char *const kWaveContext = "WaveSelectDialog";
} // namespace

WaveSelectDialog::WaveSelectDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setObjectName(QLatin1String(name ? name : "WaveSelectDialog"));
    setModal(modal);
    const DialogSupport::SelectListForm form =
        DialogSupport::buildSelectListForm(this, "WaveSelectDialogLayout", "WaveListBox");
    textLabel1 = form.label;
    BankCombo = form.bank;
    WaveListBox = form.list;
    MonitorCheck = form.monitor;
    OKButton = form.ok;
    CancelButton = form.cancel;

    languageChange();
    resize(QSize(263, 344).expandedTo(minimumSizeHint()));

    // Row changes and Monitor toggles both reach updateFromList, which writes the highlighted
    // value.
    connect(WaveListBox, &QListWidget::currentRowChanged, this, &WaveSelectDialog::selectVoice);
    connect(OKButton, &QPushButton::clicked, this, &WaveSelectDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &WaveSelectDialog::reject);
    connect(MonitorCheck, &QCheckBox::stateChanged, this, &WaveSelectDialog::selectVoice);
    DialogSupport::applyDialogLook(this);
}

void WaveSelectDialog::languageChange()
{
    DialogSupport::translateSelectListForm(
        this, {textLabel1, BankCombo, WaveListBox, MonitorCheck, OKButton, CancelButton}, kWaveContext, "Wave Select");
}

// m_channel holds the element number only until execute() replaces it with element minus one: for
// element 2, channel() reads 2 before and 1 after.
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
    DialogsInternal::readParam(memapi(), a, short(m_channel), value, min, max);
}

void WaveSelectDialog::setWaveValue(int value)
{
    const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
    DialogsInternal::writeParam(memapi(), a, short(m_channel), value);
}

int WaveSelectDialog::execute()
{
    if (IMemAPI *memory = memapi()) {
        // A normal voice element uses element minus one as its channel and is assigned to the
        // server. Otherwise the drum key channel comes from the session; when the session is not
        // an IZantorVoiceData, the channel keeps its previous value.
        if (m_element > 0) {
            m_channel = m_element - 1;
            memory->MAPI_assignServer(this, m_element - 1);
        } else {
            QObject *session = memory->MAPI_qself();
            if (auto *data = session ? qobject_cast<IZantorVoiceData *>(session) : nullptr)
                m_channel = data->getCurrDrumKeyChannel();
        }
        getWaveValue(m_valueAtStart, m_min, m_max);
        // A reported maximum of 1024 is listed only up to 1023.
        if (m_max == 1024)
            m_max = 1023;
        updateList(m_valueAtStart);
        MonitorCheck->hide();
    }
    // The wave list has no banks.
    BankCombo->hide();
    textLabel1->hide();
    // The form's column layout named layout5, when present, drops the two hidden widgets.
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

// The list is filled with its signals blocked, so the initial selection writes nothing;
// updateFromList then writes the selected row's value explicitly.
void WaveSelectDialog::updateList(int value)
{
    if (!memapi() || !WaveListBox)
        return;
    {
        const QSignalBlocker blocker(WaveListBox);
        WaveListBox->clear();
        m_rowValues.clear();
        const DialogsInternal::ParamAddress a = DialogsInternal::parseAddress(memapi(), memAddr());
        DialogsInternal::addValueRows(memapi(), a, short(m_channel), m_min, m_max, WaveListBox, m_rowValues);
        DialogSupport::selectValueRow(WaveListBox, OKButton, m_rowValues, value);
    }
    updateFromList();
}

// Row numbers index m_rowValues; with no current row, nothing is written.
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
