#include "addons/dialogs/AboutDialog.h"

#include "addons/dialogs/DialogSupport.h"
#include "addons/dialogs/DialogsImages.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#ifndef KELVA_PROJECT_VERSION
// A build that defines no version shows this default after the translated prefix, for example
// "RX12 Multi Editor Version 0.0.0".
#define KELVA_PROJECT_VERSION "0.0.0"
#endif

namespace {
const char *const kAboutContext = "AboutDialog";
constexpr int kFirstYear = 2026;
// The width execute gives the box; the wrapped notices are measured at this width to find the
// height.
constexpr int kReadingWidth = 440;

// A sunken horizontal rule between the dialog's sections, named so that it can be found by its
// object name.
QFrame *makeLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A fixed size policy keeps the label at its pixmap's size, so the spacers around it take any
// extra width.
QLabel *makeLogo(QWidget *parent, const char *name, const char *picture)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setPixmap(DialogsImages::pixmap(QLatin1String(picture)));
    return label;
}
} // namespace

// A null name falls back to the class name. The widgets are made first, then nested into a
// vertical stack that fills the grid's single cell.
AboutDialog::AboutDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    setObjectName(QLatin1String(name ? name : "AboutDialog"));
    setModal(modal);

    IconPixmapLabel = new QLabel(this);
    IconPixmapLabel->setObjectName(QStringLiteral("IconPixmapLabel"));
    IconPixmapLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VersionTextLabel = new QLabel(this);
    VersionTextLabel->setObjectName(QStringLiteral("VersionTextLabel"));
    CopyrightTextLabel = new QLabel(this);
    CopyrightTextLabel->setObjectName(QStringLiteral("CopyrightTextLabel"));
    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Pressing Enter closes the box through OK.
    OKButton->setDefault(true);
    upperLine = makeLine(this, "upperLine");
    KRVPixmapLabel = makeLogo(this, "KRVPixmapLabel", "zantor_Krv.png");
    KRVPixmapLabel_2 = makeLogo(this, "KRVPixmapLabel_2", "zantor_Krv2.png");
    KRVTextLabel = new QLabel(this);
    KRVTextLabel->setObjectName(QStringLiteral("KRVTextLabel"));
    KRVTextLabel->setWordWrap(true);
    // Expanding width lets the notice take the stack's full width, so its wrapped height follows
    // the dialog's width.
    KRVTextLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    lowerLine = makeLine(this, "lowerLine");
    TQLabel = new QLabel(this);
    TQLabel->setObjectName(QStringLiteral("TQLabel"));
    TQLabel->setMinimumSize(64, 37);
    TQLabel->setPixmap(DialogsImages::pixmap(QStringLiteral("zantor_TQRecall.png")));
    TequorlinkTextLabel = new QLabel(this);
    TequorlinkTextLabel->setObjectName(QStringLiteral("TequorlinkTextLabel"));
    TequorlinkTextLabel->setWordWrap(true);
    TequorlinkTextLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The grid has one cell, holding the whole stack; its top row is icon, texts and OK button.
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("AboutDialogLayout"));
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    auto *stack = new QVBoxLayout;
    stack->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(IconPixmapLabel, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(VersionTextLabel);
    texts->addWidget(CopyrightTextLabel);
    // Stretch 1 gives the text column the row's spare width, while the icon and the button keep
    // their size at the top.
    top->addLayout(texts, 1);
    top->addWidget(OKButton, 0, Qt::AlignTop);
    stack->addLayout(top);
    stack->addWidget(upperLine);

    auto *logos = new QHBoxLayout;
    logos->setSpacing(50);
    // Equal expanding spacers on both sides keep the two logos centred, 50 pixels apart.
    logos->addItem(new QSpacerItem(51, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    logos->addWidget(KRVPixmapLabel);
    logos->addWidget(KRVPixmapLabel_2);
    logos->addItem(new QSpacerItem(51, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    stack->addLayout(logos);
    stack->addWidget(KRVTextLabel);
    stack->addWidget(lowerLine);

    auto *recall = new QHBoxLayout;
    // The same centring for the recall picture, between two equal spacers.
    recall->addItem(new QSpacerItem(110, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    recall->addWidget(TQLabel);
    recall->addItem(new QSpacerItem(110, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    stack->addLayout(recall);
    stack->addWidget(TequorlinkTextLabel);
    grid->addLayout(stack, 0, 0);

    setMinimumSize(379, 228);
    // The texts must be set before minimumSizeHint is asked, or the size would ignore them.
    languageChange();
    // At least 379 by 228, and larger when the texts need more.
    resize(minimumSizeHint().expandedTo(QSize(379, 228)));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Called last, after the texts and size are set, so the look covers every widget built above;
    // its text check runs when the box shows.
    DialogSupport::applyDialogLook(this);
}

QString AboutDialog::productTitle()
{
    return QStringLiteral("RX12 Multi Editor");
}

QString AboutDialog::versionText()
{
    // Only the prefix is translated; the number comes from the build macro as it is.
    return QApplication::translate(kAboutContext, "RX12 Multi Editor Version ") + QLatin1String(KELVA_PROJECT_VERSION);
}

QString AboutDialog::copyrightText()
{
    // Always kFirstYear, placed between two translated pieces so that translators can word the
    // text around the number.
    const int year = kFirstYear;
    return QApplication::translate(kAboutContext, "Copyright (C) ") + QString::number(year)
           + QApplication::translate(kAboutContext, " the RX12 Multi Editor authors.");
}

void AboutDialog::languageChange()
{
    setWindowTitle(QApplication::translate(kAboutContext, "About"));
    VersionTextLabel->setText(productTitle());
    CopyrightTextLabel->setText(QApplication::translate(kAboutContext, "Copyright (C) the RX12 Multi Editor authors."));
    OKButton->setText(QApplication::translate(kAboutContext, "OK"));
    KRVTextLabel->setText(QApplication::translate(
        kAboutContext, "Edits the sixteen-part multi of the RX1 and RX2 keyboard synthesizers over MIDI: "
                  "every part, its voice and the arpeggios, received from and sent to the instrument."));
    TequorlinkTextLabel->setText(QApplication::translate(
        kAboutContext, "Recall keeps the instrument's whole multi with the host's project, and sends it back "
                  "when the project is opened again."));
    TQLabel->setText(QString());
}

// Replaces languageChange's placeholders with the texts that carry the version and year, and loads
// the icons, which are set only here.
int AboutDialog::execute()
{
    VersionTextLabel->setText(versionText());
    CopyrightTextLabel->setText(copyrightText());
    IconPixmapLabel->setPixmap(DialogsImages::pixmap(QStringLiteral("zantor_KELVA_apri__win32-256_icon.png")));
    setWindowIcon(QIcon(DialogsImages::pixmap(QStringLiteral("zantor_KELVA_apri__win16-256_icon.png"))));
    // The wrapped texts decide the height at the box's reading width.
    resize(kReadingWidth, qMax(228, layout()->heightForWidth(kReadingWidth)));
    // exec runs a nested event loop in which the dialog can be destroyed; the guard is null then,
    // so deleteLater is called only on a box that still exists.
    const QPointer<AboutDialog> self(this);
    const int result = exec();
    if (self)
        deleteLater();
    // Returns the QDialog result, Accepted after OK. The object is deleted at a later event loop
    // pass, so callers must not keep the pointer.
    return result;
}
