/*
 * The name editor limits typed text through a validator built from namePattern, trims blanks by
 * mode when a text is set, and runs one edit session from focus in to its end: Escape aborts,
 * Return, Enter or focus loss accepts. endEdit closes the session and emits one of the two
 * signals.
 */
#include "CNameEditor_KELVA.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

const char *CNameEditor_KELVA::namePattern()
{
    // Hex escapes: the double quote, # and the backslash.
    return "([A-Z]|[a-z]|[0-9]|[\\s]|[/!$%&*+-.,:;<=>?@^_'`]|[\\(]|[\\)]|[\\[]|[\\]]|[\\x22]|[\\x23]|[\\x5C])*";
}

CNameEditor_KELVA::CNameEditor_KELVA(QWidget *parent, const char *name)
    : QLineEdit(parent),
      m_validator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(namePattern())), this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setValidator(m_validator);
}

CNameEditor_KELVA::~CNameEditor_KELVA()
{
    // The validator is detached from the line edit before it is deleted.
    setValidator(nullptr);
    delete m_validator;
}

void CNameEditor_KELVA::setText(const QString &text)
{
    QString t = text;
    auto blank = [](QChar c) { return c.isSpace(); };
    switch (m_mode) {
    case StripLeading: {
        int i = 0;
        while (i < t.size() && blank(t.at(i)))
            ++i;
        // Text made only of blanks is kept whole here ("   " stays) because i reaches the size; "
        // ab" becomes "ab".
        if (i > 0 && i < t.size())
            t = t.mid(i);
        break;
    }
    case StripTrailing: {
        int i = int(t.size());
        while (i > 0 && blank(t.at(i - 1)))
            --i;
        // Text made only of blanks is kept whole here too, while StripBoth makes it empty.
        if (i > 0)
            t.truncate(i);
        break;
    }
    case StripBoth:
        t = t.trimmed();
        break;
    default:
        break;
    }
    QLineEdit::setText(t);
}

void CNameEditor_KELVA::endEdit(bool accepted)
{
    // forceAbort and finishEditing emit even when no session is open.
    m_editing = false;
    if (accepted)
        emit acceptEdit();
    else
        emit abortEdit();
}

void CNameEditor_KELVA::forceAbort() { endEdit(false); }
void CNameEditor_KELVA::finishEditing() { endEdit(true); }

void CNameEditor_KELVA::focusInEvent(QFocusEvent *e)
{
    m_editing = true;
    QLineEdit::focusInEvent(e);
}

void CNameEditor_KELVA::focusOutEvent(QFocusEvent *e)
{
    // Focus loss accepts only an open session, so the focus move after Return does not emit a
    // second time.
    if (m_editing)
        endEdit(true);
    QLineEdit::focusOutEvent(e);
}

void CNameEditor_KELVA::keyPressEvent(QKeyEvent *e)
{
    if (m_editing) {
        const int key = e->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            endEdit(key != Qt::Key_Escape);
            // The key still reaches the base afterwards.
            if (QWidget *parent = parentWidget())
                parent->setFocus(Qt::OtherFocusReason);
            else
                clearFocus();
        }
    }
    QLineEdit::keyPressEvent(e);
}

CTabWidget_KELVA::CTabWidget_KELVA(QWidget *parent, const char *name, Qt::WindowFlags f)
    : QTabWidget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (f)
        setWindowFlags(f);
}
