#include "addons/dialogs/DialogSupport.h"

#if __has_include("addons/common/PageStyle.h")
#include "addons/common/PageStyle.h"
#define KELVA_HAS_PAGESTYLE 1
#endif

#include "addons/dialogs/KListBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace DialogSupport {

namespace {

// How much a widget that shows a text of ours must grow to show it whole:
// wider for a line, taller for text wrapped at its width. Nothing for other
// widgets; a group box with a layout is its layout's matter.
QSize textShortfall(const QWidget *w)
{
    const auto beyond = [](int needed, int given) { return std::max(0, needed - given); };
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty())
            return QSize(0, 0);
        if (label->wordWrap())
            return QSize(0, beyond(label->heightForWidth(label->width()), label->height()));
        const QSize hint = label->sizeHint();
        return QSize(beyond(hint.width(), label->width()), beyond(hint.height(), label->height()));
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return QSize(button->text().isEmpty() ? 0 : beyond(button->sizeHint().width(), button->width()), 0);
    if (auto *group = qobject_cast<const QGroupBox *>(w); group && !group->layout() && !group->title().isEmpty())
        // Without a layout its minimum is what its title takes.
        return QSize(beyond(group->minimumSizeHint().width(), group->width()), 0);
    return QSize(0, 0);
}

// A plain container of a form, whose children sit where the form or its
// layout put them. Other widgets (lists, boxes, edits) keep their insides.
bool holdsForm(const QWidget *w)
{
    const QMetaObject *type = w->metaObject();
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject || qobject_cast<const QGroupBox *>(w);
}

// A layout gives its widgets what their texts ask for once the widget it
// lays out has the layout's minimum, and the height its wrapped texts take
// at that width.
QSize layoutShortfall(QWidget *w, QLayout *layout)
{
    layout->activate();
    const QSize minimum = layout->totalMinimumSize();
    const int width = std::max(w->width(), minimum.width());
    int height = minimum.height();
    if (layout->hasHeightForWidth())
        height = std::max(height, layout->totalHeightForWidth(width));
    return QSize(width - w->width(), std::max(0, height - w->height()));
}

// Grows what w holds where a text needs it and moves the neighbours along;
// answers how much w itself must grow to hold it all.
QSize growthOf(QWidget *w)
{
    if (QLayout *layout = w->layout())
        return layoutShortfall(w, layout);
    QList<QWidget *> children;
    QHash<QWidget *, QRect> before;
    QRect extent;
    for (QObject *o : w->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (!child || child->isWindow())
            continue;
        children.append(child);
        before.insert(child, child->geometry());
        extent |= child->geometry();
    }
    struct Grown
    {
        QRect place;
        QSize by;
    };
    QList<Grown> grown;
    for (QWidget *child : children) {
        QSize by = textShortfall(child);
        if (holdsForm(child))
            by = by.expandedTo(growthOf(child));
        if (by == QSize(0, 0))
            continue;
        child->resize(child->size() + by);
        grown.append({before.value(child), by});
    }
    // The neighbours in a grown widget's row (right of it) or column (below
    // it) move along, all by the most that any grown widget grew that way.
    const auto beside = [](const QRect &a, const QRect &g) {
        return a.top() <= g.bottom() && a.bottom() >= g.top() && a.left() > g.center().x();
    };
    const auto below = [](const QRect &a, const QRect &g) {
        return a.left() <= g.right() && a.right() >= g.left() && a.top() > g.center().y();
    };
    QPoint most;
    for (const Grown &g : grown)
        for (QWidget *child : children) {
            if (beside(before.value(child), g.place))
                most.setX(std::max(most.x(), g.by.width()));
            if (below(before.value(child), g.place))
                most.setY(std::max(most.y(), g.by.height()));
        }
    QRect after;
    for (QWidget *child : children) {
        QPoint by;
        for (const Grown &g : grown) {
            if (g.by.width() > 0 && beside(before.value(child), g.place))
                by.setX(most.x());
            if (g.by.height() > 0 && below(before.value(child), g.place))
                by.setY(most.y());
        }
        if (!by.isNull())
            child->move(child->pos() + by);
        after |= child->geometry();
    }
    const QSize holding(std::max(0, after.right() - extent.right()), std::max(0, after.bottom() - extent.bottom()));
    return holding.expandedTo(textShortfall(w));
}

// The window grows by what its texts need; a fixed window stays fixed, at
// its new size, and no window may shrink below it again.
void growForTexts(QWidget *window)
{
    const QSize by = growthOf(window);
    if (by == QSize(0, 0))
        return;
    const QSize size = window->size() + by;
    if (window->minimumSize() == window->maximumSize()) {
        window->setFixedSize(size);
        return;
    }
    window->setMaximumSize(window->maximumSize().expandedTo(size));
    window->setMinimumSize(window->minimumSize().expandedTo(size));
    window->resize(size);
}

class TextKeeper : public QObject
{
public:
    explicit TextKeeper(QDialog *dialog) : QObject(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            growForTexts(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void applyStyle(QWidget *top)
{
#ifdef KELVA_HAS_PAGESTYLE
    PageStyle::apply(top);
#else
    (void)top;
#endif
}

void applyDialogLook(QDialog *dialog)
{
    if (!dialog)
        return;
    applyStyle(dialog);
    new TextKeeper(dialog);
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
