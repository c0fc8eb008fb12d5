// Image widgets bound to a parameter or to a selection: a radio button that
// is one choice of a parameter, a state display showing the strip row the
// value selects, and a pixmap switcher that shows one row of a strip chosen
// by the program or by a click into a row of tabs.
#pragma once

#include "widgets/widgets_global.h"

#include "memapi/TMemProxy_KELVA.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QRect>

#include <algorithm>

class QTimer;

// QRadioButton handles checking and the exclusive group. TMemProxy_KELVA supplies the address,
// undo and default-kind settings that the proxy face forwards to.
class KELVA_WIDGETS_EXPORT CRadioButton_KELVA : public QRadioButton, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(QPixmap offState READ offState WRITE setOffState)
    Q_PROPERTY(QPixmap trackingState READ trackingState WRITE setTrackingState)
    Q_PROPERTY(QPixmap onState READ onState WRITE setOnState)
    Q_PROPERTY(int onValue READ onValue WRITE setOnValue)
    Q_PROPERTY(int clickDelay READ clickDelay WRITE setClickDelay)
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
public:
    // The name is not used: the button has no object name.
    explicit CRadioButton_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~CRadioButton_KELVA() override;

    QPixmap offState() const { return m_offState; }
    QPixmap trackingState() const { return m_trackingState; }
    QPixmap onState() const { return m_onState; }
    int onValue() const { return m_onValue; }
    int clickDelay() const { return m_clickDelay; }
    QPixmap combinedImage() const { return m_combinedImage; }
    int nSubImages() const { return m_nSubImages; }
    // True from a press until clickDelayDone(), a release without a tracking image, or a focus
    // loss.
    bool isPressedLook() const { return m_pressed; }

    // Proxy face.
    void connectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;

public slots:
    // Sets the checked state and focus policy from the value the operation carries.
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    // The only image setter that resizes the widget.
    void setOffState(const QPixmap &image);
    // Setting a tracking image also turns on the delay after release.
    void setTrackingState(const QPixmap &image) { m_trackingState = image; }
    void setOnState(const QPixmap &image) { m_onState = image; }
    void setOnValue(int value) { m_onValue = value; }
    // Milliseconds the pressed look lasts after a release; used only when a tracking image is set.
    void setClickDelay(int ms) { m_clickDelay = ms; }
    void setCombinedImage(const QPixmap &strip) { m_combinedImage = strip; update(); }
    // Not clamped. The strip is painted only while this is above 2.
    void setnSubImages(int rows) { m_nSubImages = rows; update(); }
    // 2 (on) writes the button's value; any other state only decides whether
    // the button may take the keyboard focus.
    void handleStateChanged(int state);

protected slots:
    void clickDelayDone();

protected:
    // Any point of the widget counts as a hit, not only the indicator.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // The sizes are not checked against each other; every image is drawn at the top-left corner.
    QPixmap m_offState, m_trackingState, m_onState, m_combinedImage;
    int m_nSubImages = 0;
    int m_onValue = 0;
    bool m_pressed = false;
    // Created on the first release that needs it and owned by the button.
    QTimer *m_clickTimer = nullptr;
    int m_clickDelay = 100;
};

// Shows the parameter's value as one strip row and reports left clicks as a channel number. It
// writes to memory only through setValueFromData().
class KELVA_WIDGETS_EXPORT StateDisplayWidget_KELVA : public QFrame, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(bool booleanLogic READ booleanLogic WRITE setBooleanLogic)
    Q_PROPERTY(int cmpValue READ cmpValue WRITE setCmpValue)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
public:
    // The name is not used: the display has no object name.
    explicit StateDisplayWidget_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~StateDisplayWidget_KELVA() override;

    bool booleanLogic() const { return m_booleanLogic; }
    int cmpValue() const { return m_cmpValue; }
    QPixmap combinedImage() const { return m_combinedImage; }
    int nSubImages() const { return m_nSubImages; }
    // The value shown (-2147483647 before the first).
    int value() const { return m_value; }
    // The strip row a value shows.
    int pixmapId(int value) const;

    // Proxy face.
    void connectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;

public slots:
    // Acts only on ProxyChanged.
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    // GUI thread only: shows a new value.
    void setValue(int value);
    // Writes a value to the parameter.
    void setValueFromData(int value);
    void setBooleanLogic(bool on) { m_booleanLogic = on; }
    void setCmpValue(int value) { m_cmpValue = value; }
    // No repaint or resize here; the size follows on the next polish.
    void setCombinedImage(const QPixmap &strip) { m_combinedImage = strip; }
    // Row counts are held to the range 1..255.
    void setnSubImages(int rows) { m_nSubImages = std::clamp(rows, 1, 255); }

signals:
    // Carries the address channel plus the proxy's channel offset.
    void clicked(int channelNumber);

protected:
    // Fixes the size to one strip row when the widget is polished.
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int m_cmpValue = 0;
    bool m_booleanLogic = false;
    int m_nSubImages = 1;
    QPixmap m_combinedImage;
    int m_value = -2147483647;
    bool m_pressed = false;
};

// Not bound to memory. The program or a tab click picks the row, and indexChanged() reports it.
class KELVA_WIDGETS_EXPORT CPixmapSwitcher_KELVA : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
    Q_PROPERTY(int nImageCategories READ nImageCategories WRITE setnImageCategories)
    Q_PROPERTY(bool usesPalleteBitmap READ usesPalleteBitmap WRITE setUsesPalleteBitmap)
    Q_PROPERTY(bool tabbed READ tabbed WRITE setTabbed)
    Q_PROPERTY(QRect tabArea READ tabArea WRITE setTabArea)
public:
    explicit CPixmapSwitcher_KELVA(QWidget *parent = nullptr, const char *name = nullptr);

    QPixmap combinedImage() const { return m_combinedImage; }
    int nSubImages() const { return m_nSubImages; }
    int nImageCategories() const { return m_nImageCategories; }
    bool usesPalleteBitmap() const { return m_usesPalleteBitmap; }
    bool tabbed() const { return m_tabbed; }
    QRect tabArea() const { return m_tabArea; }
    // Row currently shown; starts at 0.
    int getCurrentImageID() const { return m_current; }
    void adjustParams() { updateDimensions(); }

public slots:
    void setCombinedImage(const QPixmap &strip);
    void setnSubImages(int rows);
    void setnImageCategories(int columns);
    void setUsesPalleteBitmap(bool on);
    // In widget coordinates. Clicks count only while tabbed is on.
    void setTabArea(const QRect &area) { m_tabArea = area; }
    void setTabbed(bool on) { m_tabbed = on; }
    // Shows row n; always -1.
    int setCurrentImage(int n);
    void toggleImage();
    void toggleVisible();
    // Fixes the size to one cell of the strip: width divided by categories, height divided by
    // rows.
    void updateDimensions();

signals:
    // Emitted only when the shown row really changes.
    void indexChanged(int index);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QPixmap m_combinedImage;
    int m_current = 0;
    int m_nSubImages = 1;
    // Divides only the width in updateDimensions(); painting still uses the full strip width.
    int m_nImageCategories = 1;
    // When on, the row becomes the palette's window brush instead of being painted directly.
    bool m_usesPalleteBitmap = false;
    bool m_tabbed = false;
    QRect m_tabArea;
};
