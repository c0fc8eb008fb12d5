/*
 * Shows a fixed voice-list form: a Category/Bank combo above three labelled lists of bank names,
 * sub banks and program entries, then a Monitor box with OK and Cancel. Every entry comes from the
 * fixed strings in languageChange(), and nothing is read from or written to memory. OK and Cancel
 * only close the dialog. execute() runs it modally and then schedules its own deletion.
 */
#include "addons/dialogs/VoiceListCategory.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/KListBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// Translation context shared by every text of this dialog.
const char *const kCategoryContext = "VoiceListCategory";

// Stacks a centred label over its list in a new named layout, which the caller takes over by
// adding it to the top grid.
QVBoxLayout *column(const char *name, QLabel *label, KListBox *list)
{
    auto *layout = new QVBoxLayout;
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(6);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addWidget(list);
    return layout;
}
} // namespace

// Builds a top grid with the combo in row 0 and the three label-and-list columns in row 1. Below
// it sits a bottom row holding the Monitor box between two expanding spacers, followed by the
// buttons.
VoiceListCategory::VoiceListCategory(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setObjectName(QLatin1String(name ? name : "VoiceListCategory"));
    setModal(modal);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("VoiceListCategoryLayout"));
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);

    auto *top = new QGridLayout;
    top->setObjectName(QStringLiteral("layout12"));
    top->setSpacing(6);
    CategoryComboBox = new QComboBox(this);
    CategoryComboBox->setObjectName(QStringLiteral("CategoryComboBox"));
    top->addWidget(CategoryComboBox, 0, 0);
    textLabel1 = new QLabel(this);
    textLabel1->setObjectName(QStringLiteral("textLabel1"));
    listBox2 = new KListBox(this, "listBox2");
    textLabel2 = new QLabel(this);
    textLabel2->setObjectName(QStringLiteral("textLabel2"));
    listBox3 = new KListBox(this, "listBox3");
    textLabel3 = new QLabel(this);
    textLabel3->setObjectName(QStringLiteral("textLabel3"));
    listBox4 = new KListBox(this, "listBox4");
    top->addLayout(column("layout9", textLabel1, listBox2), 1, 0);
    top->addLayout(column("layout10", textLabel2, listBox3), 1, 1);
    top->addLayout(column("layout11", textLabel3, listBox4), 1, 2);
    grid->addLayout(top, 0, 0);

    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("layout14"));
    auto *monitor = new QHBoxLayout;
    monitor->setObjectName(QStringLiteral("layout13"));
    monitor->addItem(new QSpacerItem(61, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    MonitorCheckBox = new QCheckBox(this);
    MonitorCheckBox->setObjectName(QStringLiteral("MonitorCheckBox"));
    monitor->addWidget(MonitorCheckBox);
    monitor->addItem(new QSpacerItem(81, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("layout4"));
    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    bottom->addLayout(monitor);
    bottom->addLayout(buttons);
    grid->addLayout(bottom, 1, 0);

    // Texts are set before resizing so that the minimum size hint includes them; the 492 by 352
    // start size only grows to fit that hint.
    languageChange();
    resize(QSize(492, 352).expandedTo(minimumSizeHint()));
    setTabOrder(CategoryComboBox, listBox2);
    setTabOrder(listBox2, listBox3);
    setTabOrder(listBox3, listBox4);
    setTabOrder(listBox4, MonitorCheckBox);
    setTabOrder(MonitorCheckBox, OKButton);
    setTabOrder(OKButton, CancelButton);
    // Connected straight to QDialog's accept and reject, so closing records no choice.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    DialogSupport::applyDialogLook(this);
}

// Each list and the combo is cleared before it is refilled, so a repeated call on a language
// change keeps one copy of every entry but drops the current selections. Row 0 of the combo here
// is Category, the reverse of VoiceList's mode order.
void VoiceListCategory::languageChange()
{
    auto tr = [](const char *text) { return QApplication::translate(kCategoryContext, text); };
    setWindowTitle(tr("Voice List"));
    textLabel1->setText(tr("Bank"));
    textLabel2->setText(tr("Sub Bank"));
    textLabel3->setText(tr("Program Change"));
    CategoryComboBox->clear();
    CategoryComboBox->addItems({tr("Category"), tr("Bank")});
    listBox2->clear();
    for (const char *bank : {"NORMAL PRESET1", "NORMAL PRESET2", "NORMAL PRESET3", "NORMAL PRESET4",
                             "NORMAL PRESET5", "NORMAL PRESET6", "NORMAL USER1", "NORMAL USER2", "GM",
                             "DRUM PRESET", "DRUM USER"})
        listBox2->addItem(tr(bank));
    listBox3->clear();
    // Eight entries, BANK A to BANK H: only the prefix is translated, and the letter is appended.
    for (char c = 'A'; c <= 'H'; ++c)
        listBox3->addItem(tr("BANK ") + QLatin1Char(c));
    listBox4->clear();
    listBox4->addItems({tr("PRE1 A01 FullGrand"), tr("PRE1 A02 Brite Grand"), tr("PRE1 A03 Dark Grand")});
    MonitorCheckBox->setText(tr("Monitor"));
    OKButton->setText(tr("OK"));
    CancelButton->setText(tr("Cancel"));
}

// The QPointer detects deletion during exec(); the dialog then schedules its own deletion, so the
// caller must not use it afterwards.
int VoiceListCategory::execute()
{
    const QPointer<VoiceListCategory> self(this);
    const int result = exec();
    if (self)
        deleteLater();
    return result;
}
