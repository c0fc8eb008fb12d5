// A parameter shown as a line of text and changed by dragging up and down,
// clicking, the wheel, the keys or a typed number. The text comes from a
// lookup function, the memory's display table, or a printf format of the
// value divided by rangeDiv followed by a unit.
#pragma once

#include "widgets/CRangeControl.h"
#include "widgets/ControlBinding.h"
#include "widgets/widgets_global.h"

#include "memapi/TMemProxy_KELVA.h"

#include <QWidget>

#include <memory>

// Both are defined in the .cpp and owned by the slider through unique_ptr.
struct CTextSliderPrivate;
struct CTextSlider_PD;

// QWidget supplies input and painting, CRangeControl keeps the value, range and steps and calls
// valueChange and rangeChange back, and TMemProxy_KELVA binds the slider to a memory parameter.
class KELVA_WIDGETS_EXPORT CTextSlider_KELVA : public QWidget, public CRangeControl, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(bool tracking READ tracking WRITE setTracking)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int lineStep READ lineStep WRITE setLineStep)
    Q_PROPERTY(int pageStep READ pageStep WRITE setPageStep)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(QString valueLabel READ valueLabel WRITE setValueLabel)
    Q_PROPERTY(int rangeDiv READ rangeDiv WRITE setRangeDiv)
    Q_PROPERTY(QString formatLabel READ formatLabel WRITE setFormatLabel)
    Q_PROPERTY(int tableId READ tableId WRITE setTableId)
    Q_PROPERTY(bool useTableId READ useTableId WRITE setUseTableId)
    Q_PROPERTY(bool editable READ editable WRITE setEditable)
    Q_PROPERTY(QString editFormat READ editFormat WRITE setEditFormat)
    Q_PROPERTY(bool clickStepping READ clickStepping WRITE setClickStepping)
    Q_PROPERTY(int matchValue READ matchValue WRITE setMatchValue)
    Q_PROPERTY(QString matchLabel READ matchLabel WRITE setMatchLabel)
    Q_PROPERTY(bool enableFocusRect READ focusRectEnabled WRITE setEnableFocusRect)
    Q_PROPERTY(bool greyOnDisable READ isGreyOnDisable WRITE setGreyOnDisable)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
public:
    // Writes the text for value; stringForValue ignores the bool it returns.
    typedef bool (*LookupFunc)(QString &text, int value);

    // The name is not used: the slider has no object name.
    explicit CTextSlider_KELVA(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags f = {});
    // The line step is 1.
    CTextSlider_KELVA(int minValue, int maxValue, int pageStep, int value, QWidget *parent = nullptr,
                      const char *name = nullptr);
    ~CTextSlider_KELVA() override;

    bool tracking() const;
    QString valueLabel() const;
    int rangeDiv() const;
    QString formatLabel() const;
    int tableId() const;
    bool useTableId() const;
    bool editable() const;
    QString editFormat() const;
    bool clickStepping() const;
    int matchValue() const;
    QString matchLabel() const;
    bool focusRectEnabled() const;
    bool isGreyOnDisable() const;
    // Each of these two setters keeps the other step as it is.
    void setLineStep(int step) { setSteps(step, pageStep()); }
    void setPageStep(int step) { setSteps(lineStep(), step); }
    void setClickStepping(bool on);
    // The text on the face.
    QString valueText() const { return m_valueText; }

    // Reads the parameter again, makes the text and renders the face.
    void forceUpdate();
    // The lookup function comes before the memory table and the format; passing null turns it off
    // again.
    void setLookupFunc(LookupFunc func) { m_lookup = func; }
    // The text of a value into text (left as it was without a memory and
    // without a lookup function).
    void stringForValue(int value, QString &text);
    // Only meaningful after setValueBase; the Shift state comes from the last press.
    int valueFromPoint(const QPoint &p) const;
    // x is not used.
    void setValueBase(int value, int x, int y);
    // Fixed at 33 × 14, and sizeHint returns the same size.
    QSize minimumSizeHint() const override { return QSize(33, 14); }
    QSize sizeHint() const override { return minimumSizeHint(); }

    // Proxy face.
    void connectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;

public slots:
    // The memory delivers parameter changes here.
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    void setTableId(int id);
    void setUseTableId(bool on);
    void setEditable(bool on);
    void setEditFormat(const QString &format);
    void setMatchValue(int value);
    void setGreyOnDisable(bool on);
    // Goes through CRangeControl::setValue, which calls valueChange.
    virtual void setValue(int value);
    void addLine() { CRangeControl::addLine(); }
    void subtractLine() { CRangeControl::subtractLine(); }
    void addPage() { CRangeControl::addPage(); }
    void subtractPage() { CRangeControl::subtractPage(); }
    // Sets the face text directly, without a repaint.
    void setValueText(QString text) { m_valueText = text; }
    virtual void setTracking(bool on);
    void setValueLabel(const QString &unit);
    void setFormatLabel(const QString &format);
    void setMatchLabel(const QString &label);
    void setRangeDiv(int divisor);
    // Receives the edit box's number; does nothing without a memory.
    void acceptNum(double number);
    void setEnableFocusRect(bool on);

signals:
    // Carries the value read back from the memory after a write-back, otherwise value().
    void valueChanged(int);
    // Emitted on any button press.
    void dialPressed();
    // Emitted only while dragging with the left button and tracking on.
    void dialMoved(int);
    void dialReleased();

protected:
    void valueChange() override;
    void rangeChange() override;
    // The area is ignored; the whole face is rebuilt and painted at once.
    virtual void repaintScreen(const QRect *area);
    void makeText();
    void rebuildFace();

    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void init();
    void drawFace(QPainter &p);

    QString m_valueText;
    LookupFunc m_lookup = nullptr;
    std::unique_ptr<CTextSliderPrivate> d;
    std::unique_ptr<CTextSlider_PD> pd;
    // The cached rendering of the face that paintEvent copies.
    QPixmap m_face;
};
