/*
 * Builds a fixed-geometry dialog that names the edit voice and stores it into a slot of a bank.
 * execute reads the edit buffer's bank and voice from the IZantorVoiceData object reached through
 * memapi(), lists the editable banks of the edit bank's kind, and runs the dialog. Picking a bank
 * refills the voice list through updateVoiceList. Store checks the name, asks the voice data to
 * store the edit buffer into the chosen bank and row, and accepts only if that succeeds. m_banks
 * maps bank-box entries to bank numbers for all of these steps.
 */
#include "addons/dialogs/StoreDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/TransferSupport_p.h"

#include "interfaces/IMemAPI.h"
#include "interfaces/IZantorVoiceData.h"
#include "utilities/DialogSeam.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

// kMaxName limits the name field's length; kMaxBanks caps both the bank box and execute's bank
// loop.
constexpr int kMaxName = 10;
constexpr int kMaxBanks = 20;
// Names get each yen sign replaced by a backslash, both while typing and again on Store.
const QChar kYen(0x00A5);
const QChar kBackslash(0x005C);

} // namespace

StoreDialog::StoreDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    resize(294, 373);
    setMinimumSize(294, 373);

    StoreButton = new QPushButton(this);
    StoreButton->setObjectName(QStringLiteral("StoreButton"));
    // Children are placed at absolute positions with no layout, and the minimum size equals the
    // starting size.
    StoreButton->setGeometry(80, 330, 101, 31);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(190, 330, 101, 31);
    groupBox1 = new QGroupBox(this);
    groupBox1->setObjectName(QStringLiteral("groupBox1"));
    groupBox1->setGeometry(11, 1, 270, 70);
    VoiceNameLabel = new QLabel(groupBox1);
    VoiceNameLabel->setObjectName(QStringLiteral("VoiceNameLabel"));
    VoiceNameLabel->setGeometry(11, 10, 70, 21);
    MemoryBankLabel = new QLabel(groupBox1);
    MemoryBankLabel->setObjectName(QStringLiteral("MemoryBankLabel"));
    MemoryBankLabel->setGeometry(6, 40, 69, 20);
    MemBankComboBox = new QComboBox(groupBox1);
    MemBankComboBox->setObjectName(QStringLiteral("MemBankComboBox"));
    MemBankComboBox->setGeometry(80, 40, 180, 20);
    MemBankComboBox->setMaxVisibleItems(kMaxBanks);
    // The box refuses items past 20, and execute also stops its loop at 20.
    MemBankComboBox->setMaxCount(kMaxBanks);
    cVoiceNameEdit = new QLineEdit(groupBox1);
    cVoiceNameEdit->setObjectName(QStringLiteral("cVoiceNameEdit"));
    cVoiceNameEdit->setGeometry(80, 10, 180, 20);
    cVoiceNameEdit->setMaxLength(kMaxName);
    cVoiceList = new QTreeWidget(this);
    cVoiceList->setObjectName(QStringLiteral("cVoiceList"));
    cVoiceList->setGeometry(10, 80, 271, 240);

    languageChange();
    DialogSupport::applyDialogLook(this);

    connect(CancelButton, &QPushButton::clicked, this, &StoreDialog::CancelButton_clicked);
    connect(StoreButton, &QPushButton::clicked, this, &StoreDialog::StoreButton_clicked);
    // activated fires only on a user choice, so execute calls updateVoiceList itself after
    // selecting a bank.
    connect(MemBankComboBox, qOverload<int>(&QComboBox::activated), this, &StoreDialog::MemBankComboBox_activated);
    // textChanged also fires on setText, so names set by execute or OnEditVoiceNameChanged are
    // converted too.
    connect(cVoiceNameEdit, &QLineEdit::textChanged, this, &StoreDialog::checkInputVoiceName);
    init();
}

StoreDialog::~StoreDialog() = default;

void StoreDialog::init()
{
    m_nameAtOpening.clear();
    cVoiceList->setColumnCount(2);
    cVoiceList->setColumnWidth(0, 48);
    cVoiceList->setColumnWidth(1, 300);
    cVoiceList->setRootIsDecorated(false);
    cVoiceList->setAllColumnsShowFocus(true);
    cVoiceList->setSelectionMode(QAbstractItemView::SingleSelection);
    cVoiceList->header()->setSectionsClickable(false);
    // Rows sort by the text of column 0. Numbers are right-aligned to three places ("  2" sorts
    // before " 10"), so up to 999 the row order is the voice order that StoreButton_clicked relies
    // on.
    cVoiceList->setSortingEnabled(true);
    cVoiceList->sortByColumn(0, Qt::AscendingOrder);
    cVoiceList->clear();
}

void StoreDialog::languageChange()
{
    const char *context = "StoreDialog";
    setWindowTitle(QApplication::translate(context, "Store Voice"));
    setToolTip(QString());
    StoreButton->setText(QApplication::translate(context, "Store"));
    StoreButton->setShortcut(QKeySequence(QApplication::translate(context, "Return")));
    StoreButton->setToolTip(QString());
    CancelButton->setText(QApplication::translate(context, "Cancel"));
    CancelButton->setShortcut(QKeySequence(QApplication::translate(context, "Esc")));
    VoiceNameLabel->setText(QApplication::translate(context, "Voice Name:"));
    MemoryBankLabel->setText(QApplication::translate(context, "Memory Bank:"));
    cVoiceList->setHeaderLabels({QApplication::translate(context, "No."),
                                 QApplication::translate(context, "Voice Name")});
}

IZantorVoiceData *StoreDialog::voiceData() const
{
    IMemAPI *mem = memapi();
    // The result is null unless a memapi object exists and the object behind MAPI_qself implements
    // IZantorVoiceData.
    return mem ? dynamic_cast<IZantorVoiceData *>(mem->MAPI_qself()) : nullptr;
}

int StoreDialog::execute()
{
    QPointer<StoreDialog> alive(this);
    int result = QDialog::Rejected;
    IZantorVoiceData *voices = voiceData();
    IMemAPI *mem = memapi();
    if (voices && mem) {
        short bank = -1, voice = -1;
        bool noSource = false;
        voices->getEditBufferVoice(bank, voice, noSource);
        const QString editBank = voices->bankName(bank);
        // After ObserveEditVoiceName, the voice data's editVoiceNameChanged signal is connected to
        // OnEditVoiceNameChanged; the leading "2" and "1" are Qt's signal and slot markers.
        voices->ObserveEditVoiceName();
        cVoiceNameEdit->setText(voices->getEditVoiceName());
        mem->MAPI_signalSlot("2editVoiceNameChanged(const QString&,int)", this,
                             "1OnEditVoiceNameChanged(const QString&,int)", true);
        // The kind of a bank is the start of its name.
        const QString kind = editBank.left(4);
        // This name is restored when Store meets a non-ASCII character.
        m_nameAtOpening = cVoiceNameEdit->text();
        m_banks.clear();
        MemBankComboBox->clear();
        int preselect = -1;
        // Bank numbers are tried from 0 until a bank has no name or the box holds 20 entries. A
        // bank is listed only if it is editable, contains the kind, and does not contain
        // "Current". With edit bank "USER 3" the kind is "USER", so "USER 1" is listed and "PRST
        // 1" is not.
        for (short n = 0; MemBankComboBox->count() < kMaxBanks; ++n) {
            const QString name = voices->bankName(n);
            if (name.isEmpty())
                break;
            if (!voices->isBankEditable(n) || !name.contains(kind, Qt::CaseSensitive)
                || name.contains(QLatin1String("Current"), Qt::CaseSensitive))
                continue;
            if (name == editBank)
                preselect = MemBankComboBox->count();
            MemBankComboBox->addItem(name);
            m_banks.append(n);
        }
        // If the edit bank is not listed, the first entry is chosen; with no banks the box stays
        // at -1 and the voice list stays empty.
        MemBankComboBox->setCurrentIndex(preselect >= 0 ? preselect : 0);
        updateVoiceList();
        result = exec();
    }
    if (alive)
        deleteLater();
    return result;
}

void StoreDialog::updateVoiceList()
{
    // The list is cleared first, so every early return leaves it empty.
    cVoiceList->clear();
    IZantorVoiceData *voices = voiceData();
    if (!voices)
        return;
    short editBank = -1, editVoice = -1;
    bool noSource = false;
    voices->getEditBufferVoice(editBank, editVoice, noSource);
    const int entry = MemBankComboBox->currentIndex();
    if (entry < 0 || entry >= m_banks.size())
        return;
    const short bank = short(m_banks.at(entry));
    QTreeWidgetItem *select = nullptr;
    // Voices are read from 0 until one has no name; voice 0 shows as "  1".
    for (short v = 0;; ++v) {
        QString category;
        const QString name = voices->voiceNameCategory(bank, v, category);
        if (name.isEmpty())
            break;
        auto *row = new QTreeWidgetItem(cVoiceList, {QString::asprintf("%3d", v + 1), name});
        row->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        // The row whose number matches the edit voice is selected in whatever bank is shown, not
        // only in the edit bank.
        if (v == editVoice)
            select = row;
    }
    if (select) {
        cVoiceList->setCurrentItem(select);
        select->setSelected(true);
        cVoiceList->scrollToItem(select);
    }
}

void StoreDialog::MemBankComboBox_activated(int)
{
    updateVoiceList();
}

void StoreDialog::OnEditVoiceNameChanged(const QString &name, int)
{
    cVoiceNameEdit->setText(name);
}

void StoreDialog::checkInputVoiceName(const QString &text)
{
    // Cursor position is saved because setText moves the cursor to the end. One character is
    // swapped for one, so the position stays valid.
    if (!text.contains(kYen))
        return;
    QString fixed = text;
    fixed.replace(kYen, kBackslash);
    const int cursor = cVoiceNameEdit->cursorPosition();
    cVoiceNameEdit->setText(fixed);
    cVoiceNameEdit->setCursorPosition(cursor);
}

void StoreDialog::StoreButton_clicked()
{
    IZantorVoiceData *voices = voiceData();
    const QList<QTreeWidgetItem *> selected = cVoiceList->selectedItems();
    // Without voice data or a selected row, Store does nothing and the dialog stays open.
    if (!voices || selected.isEmpty())
        return;
    QString name = cVoiceNameEdit->text();
    name.replace(kYen, kBackslash);
    for (const QChar c : name) {
        // One character above 127 rejects the whole name: the opening name comes back and the
        // dialog stays open.
        if (c.unicode() > 127) {
            warn(QApplication::translate("@default", "Use the ASCII characters only"));
            cVoiceNameEdit->setText(m_nameAtOpening);
            return;
        }
    }
    const int entry = MemBankComboBox->currentIndex();
    // The rows are in voice order: the row is the voice number.
    const int voice = cVoiceList->indexOfTopLevelItem(selected.first());
    if (entry < 0 || entry >= m_banks.size() || voice < 0)
        return;
    int type = 0;
    QString typeName;
    // The edit voice's type is read so that the store keeps it.
    voices->getEditVoiceType(type, typeName);
    // The edit voice is renamed, and the slot named after it, only by a store
    // that was taken: a refused one sends and marks nothing.
    const short bank = short(m_banks.at(entry));
    // A blank or whitespace-only name is stored as "Untitled"; any other name is stored untrimmed,
    // as typed.
    if (!voices->storeEditBufferAs(bank, short(voice), name.trimmed().isEmpty() ? QStringLiteral("Untitled") : name,
                                   type)) {
        // voice + 1 is the number the row shows.
        warn(QApplication::translate("@default", "The voice could not be stored into %1, voice %2.")
                 .arg(voices->bankName(bank))
                 .arg(voice + 1));
        return;
    }
    accept();
}

void StoreDialog::warn(const QString &text)
{
    // The warning offers only OK and is parented to the dialog.
    NS_Utilities::MessageBoxRequest request;
    request.kind = NS_Utilities::MessageBoxRequest::Warning;
    request.parent = this;
    request.caption = QApplication::translate("@default", "RX1/RX2 Editor");
    request.text = text;
    request.buttons = QMessageBox::Ok;
    request.defaultButton = QMessageBox::Ok;
    NS_Utilities::showMessageBox(request);
}

void StoreDialog::CancelButton_clicked()
{
    reject();
}
