// The about box (Help > About): this editor's title and version, the
// copyright line and two notices with their pictures. Uses no memory.
#pragma once

#include <QDialog>

class IMemAPI;
class QFrame;
class QLabel;
class QPushButton;

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    AboutDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false, Qt::WindowFlags f = {});

    virtual IMemAPI *memapi() const { return nullptr; }
    // Sets the version and copyright texts and the pictures, runs modally and
    // goes afterwards. GUI thread.
    virtual int execute();

    // The texts the box shows (also for the tests).
    static QString productTitle();
    static QString versionText();
    static QString copyrightText();

public slots:
    virtual void languageChange();

public:
    QLabel *IconPixmapLabel;
    QLabel *VersionTextLabel;
    QLabel *CopyrightTextLabel;
    QPushButton *OKButton;
    QFrame *upperLine;
    QLabel *KRVPixmapLabel;
    QLabel *KRVPixmapLabel_2;
    QLabel *KRVTextLabel;
    QFrame *lowerLine;
    QLabel *TQLabel;
    QLabel *TequorlinkTextLabel;
};
