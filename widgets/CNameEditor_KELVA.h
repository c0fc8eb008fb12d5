// A one-line editor for names the instrument can store (ASCII letters,
// digits, blanks and a set of punctuation), trimming blanks in one of four
// ways when a text is set and reporting the end of an edit once, as accepted
// or aborted; and a tab widget that lets its owner reach its tab bar.
#pragma once

#include "widgets/widgets_global.h"

#include <QLineEdit>
#include <QTabWidget>

class QRegularExpressionValidator;

class KELVA_WIDGETS_EXPORT CNameEditor_KELVA : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(TrancateMode trancateMode READ trancateMode WRITE setTrancateMode)
public:
    enum TrancateMode { KeepBlanks = 0, StripLeading = 1, StripTrailing = 2, StripBoth = 3 };
    Q_ENUM(TrancateMode)

    // The characters a name may hold.
    static const char *namePattern();

    explicit CNameEditor_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~CNameEditor_KELVA() override;

    TrancateMode trancateMode() const { return TrancateMode(m_mode); }
    bool isEditing() const { return m_editing; }

signals:
    void abortEdit();
    void acceptEdit();

public slots:
    void forceAbort();
    void finishEditing();
    void setText(const QString &text);
    void setTrancateMode(TrancateMode mode) { m_mode = mode; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void endEdit(bool accepted);

    int m_mode = 0;
    bool m_editing = false;
    QRegularExpressionValidator *m_validator;
};

class KELVA_WIDGETS_EXPORT CTabWidget_KELVA : public QTabWidget
{
    Q_OBJECT
public:
    explicit CTabWidget_KELVA(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags f = {});
    QTabBar *getTabBar() const { return tabBar(); }
};
