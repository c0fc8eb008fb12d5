// The one visual language of the editor's pages and dialogs: colours, fonts
// and the drawing of the parts every collection shares (panels, captions,
// knobs with a value arc, fader slots with a scale, buttons with lit and
// unlit faces, tab buttons, focus rings). Collections draw with these so
// every window reads as one instrument.
//
// The image frames of the controls follow the control widgets' rules:
// knob frames run from the minimum (frame 0) to the maximum; an on/off
// button's rows are on, off, pressed, then further looks, the last row being
// its disabled face.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace ArtLook {

// Panel colours.
QColor panelColour();      // the face of the instrument panel
QColor panelDarkColour();  // recesses, slots, the space between strips
QColor panelLightColour(); // raised edges, rules
QColor captionColour();    // printed captions on the panel
QColor dimCaptionColour(); // secondary marks: scale numbers, ticks
QColor arcColour();        // the value arc of knobs
QColor trackColour();      // the unlit part of a knob's arc
QColor displayTextColour(); // text on the black displays (names, selectors)
QColor focusColour();      // focus rings drawn into images

// The DejaVu face at a pixel size (condensed for narrow captions).
QFont font(qreal pixelSize, bool bold = true, bool condensed = false);

// A transparent 32-bit image of the size.
QImage canvas(int width, int height);
// A painter with antialiasing set up for drawing into an image.
void prepare(QPainter &p);

// A panel area: a dark vertical gradient, a light top-left edge and a dark
// bottom-right edge.
void drawPanel(QPainter &p, const QRectF &r, qreal radius = 3);
// A recessed black area, as under a display or a name.
void drawInset(QPainter &p, const QRectF &r, qreal radius = 2);
// A caption printed on the panel.
void drawCaption(QPainter &p, const QRectF &r, const QString &text, qreal pixelSize = 7,
                 int align = Qt::AlignCenter, const QColor &colour = captionColour(), bool condensed = true);
// A section title: a caption with thin rules to its left and right.
void drawSectionTitle(QPainter &p, const QRectF &r, const QString &text, qreal pixelSize = 7);
// A thin horizontal rule.
void drawRule(QPainter &p, qreal x1, qreal x2, qreal y);
// A rounded outline in the focus colour.
void drawFocusRing(QPainter &p, const QRectF &r, qreal radius = 3);

// Knobs. The arc runs clockwise over 270 degrees from the lower left; a
// unipolar knob lights it from the minimum, a bipolar one from the top.
enum class ArcKind { FromMinimum, FromCentre };
void drawKnob(QPainter &p, const QRectF &cell, qreal position, ArcKind kind);
// A strip of frames (size x size each) from minimum to maximum.
QImage knobStrip(int size, int frames, ArcKind kind);
// "zantor_knob1states.png", shared by the pages: 26 x 26, 29 frames.
QImage knob1States();

// The fader's slot with a scale of marks on both sides; the thumb's centre
// travels from travelTop to travelBottom. Labels are drawn at the first,
// middle and last mark when given.
void drawFaderSlot(QPainter &p, qreal centreX, qreal slotTop, qreal slotBottom, qreal travelTop,
                   qreal travelBottom, int marks, qreal scaleHalfWidth);
// A fader thumb: a grooved cap with a lit index line across its middle.
QImage faderThumb(QSize size, const QColor &index);

// Button faces.
enum class ButtonState { On, Off, Pressed, OnDisabled, OffDisabled, Disabled };
void drawButton(QPainter &p, const QRectF &cell, const QString &text, const QColor &lit, ButtonState state);
// A strip of frames: on, off, pressed, then (six frames) on-disabled and
// off-disabled, and last the disabled face.
QImage buttonStrip(QSize cell, int frames, const QString &text, const QColor &lit);
// A strip for a switch shown with inverted logic (the button is "checked"
// while its parameter is off): unlit, lit, pressed, then (six frames) the
// disabled unlit and lit looks, and last the disabled face. offText, when
// given, is written on the unlit face instead of text.
QImage switchStrip(QSize cell, int frames, const QString &text, const QColor &lit, const QString &offText = QString());
// A strip for a push button: the same face checked or not, then pressed,
// further plain faces and last the disabled one.
QImage pushStrip(QSize cell, int frames, const QString &text, const QColor &face);
// "zantor_OFF_ZNA.png", shared by the pages: 31 x 10, 5 frames, an effect
// switch with inverted logic, "OFF" unlit and "ON" lit green.
QImage offZnaButton();

// Tab buttons.
enum class TabState { Normal, Selected, Pressed };
void drawTab(QPainter &p, const QRectF &cell, const QString &text, TabState state);

} // namespace ArtLook
