/*
 * Builds one dark palette and spreads it. apply gives it to a top widget, marks that widget with a
 * dynamic property, and passes it to the windows already inside. It installs, once per
 * application, an event filter that gives the palette to windows polished later inside a marked
 * tree. isStyled reads the mark up the parent chain.
 */
#include "PageStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace PageStyle {

namespace {

const char kStyledProperty[] = "kelvaPageStyle";

// Popup windows (menus, popup grids) do not inherit their parent's palette
// in Qt; this filter hands it to them as they are polished, when they were
// opened from inside a styled page or dialog.
class PopupPalette : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // Only windows with a parent are handled here. The mark set just below keeps a second
            // Polish of the same window from setting its palette again.
            if (w->isWindow() && w->parentWidget() && isStyled(w->parentWidget())
                && !w->property(kStyledProperty).toBool()) {
                w->setProperty(kStyledProperty, true);
                w->setPalette(palette());
            }
        }
        // Returning false lets every event, Polish included, go on to its target.
        return false;
    }
};

void installPopupFilter()
{
    // The guarded pointer turns null once the application deletes the filter, so a later
    // application gets a new one; with no application nothing is installed.
    static QPointer<PopupPalette> filter;
    if (filter || !qApp)
        return;
    // Parented to the application, so it goes when the application goes.
    filter = new PopupPalette;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

} // namespace

QPalette palette()
{
    const QColor window(36, 38, 45);
    const QColor text(222, 226, 234);
    const QColor base(18, 19, 23);
    const QColor button(54, 58, 68);
    const QColor disabledText(112, 116, 126);
    // The two-colour constructor derives the other roles from button and window; the roles set
    // next replace them.
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(30, 32, 38));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 120, 90));
    p.setColor(QPalette::Light, QColor(84, 90, 104));
    p.setColor(QPalette::Midlight, QColor(66, 70, 82));
    p.setColor(QPalette::Mid, QColor(30, 32, 38));
    p.setColor(QPalette::Dark, QColor(20, 21, 25));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, QColor(0, 150, 160));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipBase, QColor(20, 22, 26));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, QColor(90, 200, 255));
    p.setColor(QPalette::LinkVisited, QColor(160, 150, 255));
    // The disabled group is changed last: the calls above set every colour group and would
    // overwrite these if they came after.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(44, 46, 54));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 74, 84));
    return p;
}

void apply(QWidget *top)
{
    if (!top)
        return;
    installPopupFilter();
    top->setProperty(kStyledProperty, true);
    top->setPalette(palette());
    // Popup windows already made inside it take the palette now.
    const QList<QWidget *> inside = top->findChildren<QWidget *>();
    for (QWidget *w : inside)
        if (w->isWindow() && !w->property(kStyledProperty).toBool()) {
            w->setProperty(kStyledProperty, true);
            w->setPalette(palette());
        }
}

bool isStyled(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (w->property(kStyledProperty).toBool())
            return true;
    return false;
}

} // namespace PageStyle
