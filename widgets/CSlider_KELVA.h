// The library's own slider: a thumb on a groove with optional tick marks,
// dragging, paging with auto-repeat, the wheel and keys. A subclass supplies
// the value direction and display table; the base takes its geometry and
// drawing from the style. Values grow from the top (vertical) or from the
// left (horizontal, mirrored under a right-to-left layout).
#pragma once

#include "widgets/CRangeControl.h"
#include "widgets/widgets_global.h"

#include <QWidget>

class QStyleOptionSlider;
class QTimer;
struct CSlider_PD;

class KELVA_WIDGETS_EXPORT CSlider_KELVA : public QWidget, public CRangeControl
{
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int lineStep READ lineStep WRITE setLineStep)
    Q_PROPERTY(int pageStep READ pageStep WRITE setPageStep)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(bool tracking READ tracking WRITE setTracking)
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(TickSetting tickmarks READ tickmarks WRITE setTickmarks)
    Q_PROPERTY(int tickInterval READ tickInterval WRITE setTickInterval)
    Q_PROPERTY(bool horDir READ horDir WRITE setHorDir)
public:
    enum TickSetting { NoMarks = 0, Above = 1, Left = Above, Below = 2, Right = Below, Both = 3 };
    Q_ENUM(TickSetting)
    enum State { Idle = 0, Dragging = 1, PagingUp = 2, PagingDown = 3 };

    explicit CSlider_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    CSlider_KELVA(Qt::Orientation orientation, QWidget *parent = nullptr, const char *name = nullptr);
    CSlider_KELVA(int minValue, int maxValue, int pageStep, int value, Qt::Orientation orientation,
                  QWidget *parent = nullptr, const char *name = nullptr);
    ~CSlider_KELVA() override;

    virtual void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const;
    virtual void setTracking(bool on);
    bool tracking() const;
    // The thumb's rectangle.
    virtual QRect sliderRect() const;
    virtual void setTickmarks(TickSetting setting);
    TickSetting tickmarks() const;
    virtual void setTickInterval(int interval);
    int tickInterval() const;
    void setHorDir(bool on);
    bool horDir() const;
    void setLineStep(int step);
    void setPageStep(int step);

    // The value a subclass shows in the other direction (its own inverse).
    virtual int applyFlipedTransformation(int value, int min, int max) = 0;
    // Thumb length along the groove, extent across it, travel in pixels.
    virtual int getSlideLength() const;
    virtual int getSlideThickness() const;
    virtual int available() const;
    // Display table of the value text.
    virtual int tableId() = 0;
    virtual int positionFromValue(int value) const;
    virtual int valueFromPosition(int position) const;

    // The thumb's position along the groove and the value it shows.
    int thumbPosition() const;
    int sliderValue() const;
    int state() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    virtual void setValue(int value);
    void addStep();
    void subtractStep();
    void addLine();
    void subtractLine();

signals:
    void valueChanged(int);
    void sliderPressed();
    void sliderMoved(int);
    void sliderReleased();
    void alternativeDisplayBegin();
    void alternativeDisplayEnd();

protected:
    void valueChange() override;
    void rangeChange() override;

    QStyleOptionSlider styleOption() const;
    void moveSlider(int position);
    void reallyMoveSlider(int position);
    void resetState();

    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private slots:
    void repeatTimeout();

private:
    void init(Qt::Orientation orientation, int value);
    int goodPart(const QPoint &p) const;
    void readTickOffset();

    CSlider_PD *d;
};
