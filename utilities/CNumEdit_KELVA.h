// The numeric in-place editor that a value display opens over itself when it
// is double-clicked: a borderless line edit laid exactly over the display
// (its parent), which proposes the typed number by a signal. One parent has
// one edit field, however many editors it has: the field is found again by
// its object name, and answers the editor that opened it last.
// GUI thread only.
#pragma once

#include "utilities/utilities_global.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QDoubleValidator;
class QLineEdit;

namespace NS_Utilities {

class KELVA_UTILITIES_EXPORT CNumEdit_KELVA : public QObject
{
    Q_OBJECT
public:
    // The object name of the edit field.
    static const char *const kEditName;

    CNumEdit_KELVA(QWidget *parent, const char *name);

    // The parent's edit field, made on first use; null when the parent is
    // not a widget. From now on the field reports to this editor.
    QLineEdit *editBox();

    // Opens the field over the parent with text cut before its first letter
    // (a unit, say); unless that holds the euro sign, it is shown as its
    // number written with format, a printf format with one number in it
    // ("%.1f"). A format that is not of that kind writes the number as "%g"
    // would. The text is selected and the field takes the focus.
    void doEdit(const QString &text, const char *format);

    // Whether format holds exactly one conversion of a number (and "%%"
    // besides), so that it can be handed one double or int safely.
    static bool isNumberFormat(const QString &format);

signals:
    void numberProposed(double value);

public slots:
    // Closes the field without proposing; the parent takes the focus back.
    void abortInput();
    // Proposes the field's number (0 when its text is not a number) and
    // closes the field.
    void acceptInput();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDoubleValidator *validator();

    QPointer<QDoubleValidator> m_validator;
};

} // namespace NS_Utilities
