// The image fader of the part mixer: a thumb image sliding over a background
// image, bound to one parameter, with an optional value tip, a value text
// signal, a flipped value direction and the memory's fader curve when it has
// one.
#pragma once

#include "widgets/CDial_KELVA.h"
#include "widgets/CSlider_KELVA.h"
#include "widgets/widgets_global.h"

#include "memapi/TMemProxy_KELVA.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>

class KELVA_WIDGETS_EXPORT CFaderTip : public CDialTip
{
    Q_OBJECT
public:
    explicit CFaderTip(QWidget *fader) : CDialTip(fader) {}
};

class KELVA_WIDGETS_EXPORT CFader_KELVA : public CSlider_KELVA, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
    Q_PROPERTY(QPixmap thumbImage READ thumbImage WRITE setThumbImage)
    Q_PROPERTY(bool flipValues READ flipValues WRITE setFlipValues)
    Q_PROPERTY(int tableId READ tableId WRITE setTableId)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(bool numberToolTip READ numberToolTip WRITE setNumberToolTip)
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
public:
    explicit CFader_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~CFader_KELVA() override;

    int nSubImages() const { return m_nSubImages; }
    QPixmap thumbImage() const { return m_thumbImage; }
    bool flipValues() const { return m_flipValues; }
    QColor focusColor() const { return m_focusColor; }
    bool numberToolTip() const { return m_numberToolTip; }
    QPixmap pixmap() const { return m_pixmap; }
    bool disabledImageUsed() const { return m_useDisabledImage; }
    CFaderTip *tip() const { return m_tip.data(); }

    // Without flipValues the value itself; with it the value mirrored inside
    // min .. max (min + max - value), so a flipped value stays in its range.
    int applyFlipedTransformation(int value, int min, int max) override;
    int tableId() override { return m_tableId; }
    QRect sliderRect() const override;
    int getSlideLength() const override;
    int getSlideThickness() const override;
    int available() const override;
    int positionFromValue(int value) const override;
    int valueFromPosition(int position) const override;
    QSize sizeHint() const override;

    // Proxy face.
    void connectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;

    // Renders the face again (into the given pixmap's place when one is given).
    void updateErasePixmap(QPixmap *given = nullptr);

public slots:
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    void setThumbImage(const QPixmap &image);
    void setFlipValues(bool on);
    void setTableId(int id);
    void setFocusColor(const QColor &colour);
    void setNumberToolTip(bool on);
    void setnSubImages(int frames);
    void useDisabledImage(bool on);
    void emit_textualValueChange();
    void acceptNum(double number);
    void setPixmap(const QPixmap &background);

signals:
    void textualValueChange(const QString &);

protected:
    void valueChange() override;
    virtual void repaintScreenPrimitive(QPainter &painter);

    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    bool curveAvailable() const;

    int m_nSubImages = 1; // 0 .. 31
    bool m_flipValues = false;
    bool m_useDisabledImage = false;
    bool m_numberToolTip = false;
    int m_tableId = 5;
    QPixmap m_thumbImage;
    QPixmap m_pixmap;
    QColor m_focusColor;
    QPointer<CFaderTip> m_tip;
    QPixmap m_face;
};
