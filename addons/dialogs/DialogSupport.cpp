#include "addons/dialogs/DialogSupport.h"

#if __has_include("addons/common/PageStyle.h")
#include "addons/common/PageStyle.h"
#define KELVA_HAS_PAGESTYLE 1
#endif

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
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

} // namespace DialogSupport
