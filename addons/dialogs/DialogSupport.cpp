#include "addons/dialogs/DialogSupport.h"

#if __has_include("addons/common/PageStyle.h")
#include "addons/common/PageStyle.h"
#define KELVA_HAS_PAGESTYLE 1
#endif

#include "addons/dialogs/KListBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace DialogSupport {

void applyStyle(QWidget *top)
{
#ifdef KELVA_HAS_PAGESTYLE
    PageStyle::apply(top);
#else
    (void)top;
#endif
}

QString editorCaption()
{
    return QApplication::translate("@default", "RX1/RX2 Editor");
}

void showEmptyState(QListWidget *list, QPushButton *ok, bool empty)
{
    if (ok)
        ok->setEnabled(!empty);
    if (!list || !empty)
        return;
    auto *item = new QListWidgetItem(
        QApplication::translate("@default", "Nothing to choose:\nthe instrument's data\nlists no values here."), list);
    item->setFlags(Qt::NoItemFlags);
    item->setData(Qt::UserRole, QStringLiteral("empty"));
}

SelectListForm buildSelectListForm(QDialog *dialog, const char *layoutName, const char *listName)
{
    SelectListForm form;
    auto *outer = new QVBoxLayout(dialog);
    outer->setObjectName(QLatin1String(layoutName));
    outer->setContentsMargins(11, 11, 11, 11);
    outer->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("layout5"));
    column->setSpacing(6);
    form.label = new QLabel(dialog);
    form.label->setObjectName(QStringLiteral("textLabel1"));
    form.bank = new QComboBox(dialog);
    form.bank->setObjectName(QStringLiteral("BankCombo"));
    form.list = new KListBox(dialog, listName);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("layout4"));
    buttons->setSpacing(6);
    form.monitor = new QCheckBox(dialog);
    form.monitor->setObjectName(QStringLiteral("MonitorCheck"));
    form.ok = new QPushButton(dialog);
    form.ok->setObjectName(QStringLiteral("OKButton"));
    form.cancel = new QPushButton(dialog);
    form.cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(form.monitor);
    buttons->addWidget(form.ok);
    buttons->addWidget(form.cancel);
    column->addWidget(form.label);
    column->addWidget(form.bank);
    column->addWidget(form.list);
    column->addLayout(buttons);
    outer->addLayout(column);
    return form;
}

void translateSelectListForm(QDialog *dialog, const SelectListForm &form, const char *context, const char *title)
{
    dialog->setWindowTitle(QApplication::translate(context, title));
    form.label->setText(QApplication::translate(context, "Bank:"));
    form.bank->clear();
    form.bank->addItem(QApplication::translate(context, "Preset"));
    form.bank->addItem(QApplication::translate(context, "User"));
    form.monitor->setText(QApplication::translate(context, "Monitor"));
    form.ok->setText(QApplication::translate(context, "OK"));
    form.cancel->setText(QApplication::translate(context, "Cancel"));
}

void selectValueRow(QListWidget *list, QPushButton *ok, const QList<int> &rowValues, int value)
{
    const int row = rowValues.indexOf(value);
    if (!rowValues.isEmpty())
        list->setCurrentRow(row >= 0 ? row : 0);
    showEmptyState(list, ok, rowValues.isEmpty());
}

} // namespace DialogSupport
