// The rotary knob of the editor pages: one parameter shown as a frame of an
// image strip, changed by circular or linear dragging, the wheel and the
// arrow keys; the value goes out as number, text or picture and, optionally,
// into a small tip label below the knob.
#pragma once

#include "widgets/ControlBinding.h"
#include "widgets/widgets_global.h"

#include "memapi/TMemProxy_KELVA.h"

#include <QColor>
#include <QDial>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <memory>

// The value tip under a knob or fader: yellow, black centred text, sized to
// its text.
class KELVA_WIDGETS_EXPORT CDialTip : public QLabel
{
    Q_OBJECT
public:
    // A child of the control's parent (of the control itself when it has
    // none), top left at the control's left edge and last pixel row; hidden.
    explicit CDialTip(QWidget *control);
    void setTipText(const QString &text);
    // Back under the control (it may have moved since).
    void follow(QWidget *control);
};

struct CDial_PD;

class KELVA_WIDGETS_EXPORT CDial_KELVA : public QDial, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(int tableId READ tableId WRITE setTableId)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
    Q_PROPERTY(int nImageCategories READ nImageCategories WRITE setnImageCategories)
    Q_PROPERTY(bool disableAutoHide READ disableAutoHide WRITE setDisableAutoHide)
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(bool numberToolTip READ numberToolTip WRITE setNumberToolTip)
    Q_PROPERTY(int disabledImageIndex READ disabledImageIndex WRITE setdisabledImageIndex)
    Q_PROPERTY(bool transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
public:
    explicit CDial_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~CDial_KELVA() override;

    // One drag mode for all knobs: false circular (the default), true linear
    // (up and right increase). Any thread: the add-on sets it while it starts.
    static void setVerticalMode(bool vertical);
    static bool verticalMode();

    QPixmap combinedImage() const;
    int tableId() const;
    int nSubImages() const;
    int nImageCategories() const;
    QColor focusColor() const;
    bool numberToolTip() const;
    int disabledImageIndex() const;
    bool transparent() const;
    bool inverted() const;
    bool altAddressModeOn() const;
    int currentImage() const;
    // The tip while numberToolTip is on, else null.
    CDialTip *tip() const;

    // The strip row shown for the value (-1 when none fits).
    int currentIndex() const;

    // Proxy face.
    void connectMemAPI() override;
    void disconnectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;
    bool disableAutoHide() const override;
    // Writes the knob's value to its parameter; the value stored there.
    virtual int changeMemApiValue();

    QSize sizeHint() const override;

    // Sends value, text, picture and mode signals (fromUser: a change of the
    // user's, written first unless the proxy is silent).
    void emitValueChanges(bool fromUser);

public slots:
    void setInverted(bool on);
    void addLine();
    void subtractLine();
    void addPage();
    void subtractPage();
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    void handle_changeAltNamedValue(int);
    void setCombinedImage(const QPixmap &strip);
    void setTableId(int id);
    void setnSubImages(int rows);
    void setnImageCategories(int columns);
    void setFocusColor(const QColor &colour);
    void setNumberToolTip(bool on);
    void changeAltAddressMode(bool on);
    void setDisableAutoHide(bool on);
    void setdisabledImageIndex(int row);
    void setTransparent(bool on);
    void acceptNum(double number);
    void setfxValueTransform(bool on);
    void setCurrentImage(int category);

signals:
    void altAddressMode(bool);
    void memoryAPIValueChange(int);
    void textualValueChange(const QString &);
    void pixmapValueChange(const QPixmap &);
    void dialPressed();
    void dialMoved(int);
    void dialReleased();

protected:
    virtual void valueChange();
    void sliderChange(SliderChange change) override;
    virtual void repaintScreenPrimitive(QPainter &painter);
    virtual void updateMask();

    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    friend void deferredDialEmit(QObject *);
    void polishKnob();
    void stepBy(int step);
    void setClampedValue(long long value);
    void pressMoveStart(const QPointF &global);
    double pressMoveTrace(const QPointF &global);
    int valueFromAngle(double degrees) const;

    std::unique_ptr<CDial_PD> d;
};
