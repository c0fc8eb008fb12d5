#include "utilities/CNumEdit_KELVA.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QWidget>

namespace NS_Utilities {

const char *const CNumEdit_KELVA::kEditName = "private.quorvel/fw/dynamic_edit_control";

namespace {

constexpr QChar kEuro(0x20AC);

// One conversion: flags, a width and a precision of up to three digits, no
// length modifier; the letter says whether it takes a double or an int.
const QRegularExpression &numberFormat()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[^%]|%%)*%[-+ #0]*[0-9]{0,3}(?:\\.[0-9]{0,3})?([eEfFgGdi])(?:[^%]|%%)*$"));
    return pattern;
}

// The printf text of value, with the decimal point the locale writes: the
// field shows it and reads it back in that one locale.
QString formatted(const char *format, double value, const QLocale &locale)
{
    const QString f = QString::fromLatin1(format ? format : "");
    const QRegularExpressionMatch m = numberFormat().match(f);
    QString text;
    if (!m.hasMatch()) {
        text = QString::asprintf("%g", value);
    } else {
        const QByteArray latin = f.toLatin1();
        const QChar conversion = m.captured(1).at(0);
        if (conversion == QLatin1Char('d') || conversion == QLatin1Char('i'))
            return QString::asprintf(latin.constData(), int(qBound(-2147483647.0, value, 2147483647.0)));
        text = QString::asprintf(latin.constData(), value);
    }
    // printf writes no group separators, so its only point is the decimal one.
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

} // namespace

CNumEdit_KELVA::CNumEdit_KELVA(QWidget *parent, const char *name)
    : QObject(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
}

bool CNumEdit_KELVA::isNumberFormat(const QString &format)
{
    return numberFormat().match(format).hasMatch();
}

QDoubleValidator *CNumEdit_KELVA::validator()
{
    if (!m_validator)
        m_validator = new QDoubleValidator(-99999.9, 99999.9, 5, this);
    return m_validator;
}

QLineEdit *CNumEdit_KELVA::editBox()
{
    auto *parent = qobject_cast<QWidget *>(this->parent());
    if (!parent)
        return nullptr;
    QLineEdit *box = parent->findChild<QLineEdit *>(QLatin1String(kEditName));
    if (!box) {
        box = new QLineEdit(parent);
        box->setObjectName(QLatin1String(kEditName));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, parent->palette().color(QPalette::WindowText));
        palette.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
        box->setPalette(palette);
        box->setFrame(false);
        box->setMaxLength(5);
        box->setGeometry(parent->rect());
        box->setFocusPolicy(Qt::ClickFocus);
        box->setAlignment(Qt::AlignCenter);
        box->hide();
    }
    // The field answers the editor that uses it now, not the one that made
    // it: with several displays on one parent, each proposes its own number.
    QObject::disconnect(box, &QLineEdit::returnPressed, nullptr, nullptr);
    connect(box, &QLineEdit::returnPressed, this, &CNumEdit_KELVA::acceptInput);
    box->removeEventFilter(this);
    box->installEventFilter(this);
    box->setValidator(validator());
    return box;
}

bool CNumEdit_KELVA::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field gives the input up (Qt 3's lostFocus()); its own
    // context menu does not.
    if (event->type() == QEvent::FocusOut && watched->objectName() == QLatin1String(kEditName)
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        auto *box = qobject_cast<QLineEdit *>(watched);
        if (box && box->isVisible() && box->validator() == m_validator)
            abortInput();
    }
    return QObject::eventFilter(watched, event);
}

void CNumEdit_KELVA::doEdit(const QString &text, const char *format)
{
    QLineEdit *box = editBox();
    if (!box)
        return;
    qsizetype letter = 0;
    while (letter < text.size() && !text.at(letter).isLetter())
        ++letter;
    QString shown = text.left(letter);
    if (!shown.contains(kEuro))
        shown = formatted(format, shown.trimmed().toDouble(), validator()->locale());
    box->setText(shown);
    box->selectAll();
    box->show();
    box->raise();
    box->setFocus();
}

void CNumEdit_KELVA::acceptInput()
{
    QLineEdit *box = editBox();
    if (!box)
        return;
    // Read in the locale the validator let it be typed in; what does not
    // read as a number proposes 0.
    emit numberProposed(validator()->locale().toDouble(box->text().trimmed()));
    box->hide();
}

void CNumEdit_KELVA::abortInput()
{
    auto *parent = qobject_cast<QWidget *>(this->parent());
    if (!parent)
        return;
    if (auto *box = parent->findChild<QLineEdit *>(QLatin1String(kEditName)))
        box->hide();
    parent->setFocus();
}

} // namespace NS_Utilities
