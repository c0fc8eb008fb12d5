// Widget-side helpers of the control widgets: the disabled and focused looks
// of an image, one cell of an image sheet, images by name, and covering a
// widget with a washed-out picture of itself. GUI thread only.
#pragma once

#include "utilities/utilities_global.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

#include <utility>

class QPainter;
class QWidget;

namespace NS_Utilities {

// The object name of the cover hideShowWidgets lays over a widget.
KELVA_UTILITIES_EXPORT extern const char *const kDisabledCoverName;

// A washed-out picture of the whole widget: every pixel keeps its hue, loses
// 85 % of its saturation and comes 65 % of the way to full value. Nothing
// when either argument is null.
KELVA_UTILITIES_EXPORT void createDisabledImage(QWidget *widget, QPixmap *out);

// A grey copy: each pixel (56 red + 33 green + 11 blue) / 100, at least 50.
// Pixels keep their alpha, so the transparent surroundings of a shaped
// control stay transparent.
KELVA_UTILITIES_EXPORT QImage applyGreyTransformation(const QPixmap &pixmap);

// A copy marked as having the keyboard focus. Black draws two frames (the
// painter's default pen outside, dark grey 60 inside); any other colour
// gives every pixel its hue and a saturation raised by its own, keeping the
// pixel's value and alpha.
KELVA_UTILITIES_EXPORT QImage applyFocusHilite(const QColor &colour, const QPixmap &pixmap);

// Draws cell (column, row) of sheet cut into grid.width() columns and
// grid.height() rows of equal cells, at destination or (0, 0). Nothing for
// a row outside the grid, an empty sheet or a grid without cells. The column
// is not checked: one past the sheet draws what lies there (nothing).
KELVA_UTILITIES_EXPORT void drawPartialPixmap(QPainter &painter, const QPoint &cell, const QPixmap &sheet,
                                              const QSize &grid, QPoint *destination);

// The image compiled into the program's resources under name, else in one
// of the registered image collections (the one registered last first), else
// the file "./images/<name>"; a null pixmap when none has it.
KELVA_UTILITIES_EXPORT QPixmap loadPixmap(const QString &name);

// An add-on's compiled-in images live under a resource folder of their own
// (":/kelva/<collection>"), so two add-ons may carry an image of the same
// name without one hiding the other while both are loaded. Registering a
// folder that is already registered does nothing; an add-on removes its
// folder before its library is unloaded. Any thread.
KELVA_UTILITIES_EXPORT void registerImageCollection(const QString &resourceFolder);
KELVA_UTILITIES_EXPORT void unregisterImageCollection(const QString &resourceFolder);
KELVA_UTILITIES_EXPORT bool isImageCollectionRegistered(const QString &resourceFolder);

// Keeps an image collection registered for as long as it lives. An add-on
// keeps one at namespace scope, so its images are found from the moment its
// library is loaded until it is unloaded, whichever add-on shows them.
class ImageCollectionRegistration
{
public:
    explicit ImageCollectionRegistration(QString resourceFolder) : m_folder(std::move(resourceFolder))
    {
        registerImageCollection(m_folder);
    }
    ~ImageCollectionRegistration() { unregisterImageCollection(m_folder); }
    ImageCollectionRegistration(const ImageCollectionRegistration &) = delete;
    ImageCollectionRegistration &operator=(const ImageCollectionRegistration &) = delete;

    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
};

// hide: lays a cover showing the widget's disabled picture over it and hides
// its other children (dispose: the widget is deleted once control returns to
// the event loop instead). Not hide: takes the cover away and shows the
// children again (dispose: deletes the cover and shows the widget itself).
// Nothing for a null widget.
KELVA_UTILITIES_EXPORT void hideShowWidgets(bool hide, QWidget *widget, bool dispose);

} // namespace NS_Utilities
