// The image toggle button of the pages (mute, solo, switches, any parameter
// that is one chosen value or "off"): bound to a parameter, or mirroring a
// selection notifier; drawn from an image strip with on, off, pressed and
// disabled faces; writes the parameter when the user toggles it. Base of the
// popup selector.
#pragma once

#include "widgets/ControlBinding.h"
#include "widgets/widgets_global.h"

#include "memapi/CSimpleNotifier_KELVA.h"
#include "memapi/TMemProxy_KELVA.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

// Settings record behind a button. Every getter and inline setter of COnOffButton_KELVA reads or
// writes these fields through pd with no null check, so pd must point at a record before any
// property is touched.
class KELVA_WIDGETS_EXPORT COnOffButton_PD_KELVA : public TCachedData
{
public:
    // Holds a TOnOffStateTrigger as a plain int, written by setOnStateTrigger and
    // setOffStateTrigger; the default 0 is buttonRelease.
    int onStateTrigger = 0;  // TOnOffStateTrigger
    int offStateTrigger = 0; // TOnOffStateTrigger
    // Zero makes onValue() return 1; any other value N makes it return N - 1, so 5 means the value
    // 4 is on and 1 means 0 is on.
    int boolClipValue = 0;
    QPixmap combinedImage;
    QPixmap onFace, offFace, pressedFace, disabledFace;
    QColor focusColor;
    bool invertedLogic = false;
    bool disableAutoHide = false;
    bool hasDisableImage = false;
    bool useTrackingImage = true;
    bool imagesSwapped = false;
    bool hasOffState = false;
    int nSubImages = 0;       // 0 .. 255
    int nImageCategories = 1; // 1 .. 255
};

// A push button that is also a TMemProxy_KELVA. The Q_PROPERTY list exposes the record's fields
// and the proxy settings by name through Qt's meta-object system, and the two trigger properties
// rely on the Q_ENUM below.
class KELVA_WIDGETS_EXPORT COnOffButton_KELVA : public QPushButton, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(bool invertedLogic READ invertedLogic WRITE setInvertedLogic)
    Q_PROPERTY(int boolClipValue READ boolClipValue WRITE setBoolClipValue)
    Q_PROPERTY(bool hasOffState READ hasOffState WRITE setHasOffState)
    Q_PROPERTY(bool disabledUI READ disabledUI WRITE setDisabledUI)
    Q_PROPERTY(bool disableAutoHide READ disableAutoHide WRITE setDisableAutoHide)
    Q_PROPERTY(bool hasDisableImage READ hasDisableImage WRITE setHasDisableImage)
    Q_PROPERTY(bool useTrackingImage READ useTrackingImage WRITE setUseTrackingImage)
    Q_PROPERTY(TOnOffStateTrigger offStateTrigger READ offStateTrigger WRITE setOffStateTrigger)
    Q_PROPERTY(TOnOffStateTrigger onStateTrigger READ onStateTrigger WRITE setOnStateTrigger)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
    Q_PROPERTY(int nImageCategories READ nImageCategories WRITE setnImageCategories)
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(bool imagesSwapped READ imagesSwapped WRITE setimagesSwapped)
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)
public:
    // The numbers matter because the record stores triggers as int: buttonRelease is 0 and
    // buttonPush is 1. Q_ENUM lets the trigger properties be read and written by these names.
    enum TOnOffStateTrigger { buttonRelease = 0, buttonPush = 1 };
    Q_ENUM(TOnOffStateTrigger)

    explicit COnOffButton_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~COnOffButton_KELVA() override;

    bool invertedLogic() const { return pd->invertedLogic; }
    int boolClipValue() const { return pd->boolClipValue; }
    bool hasOffState() const { return pd->hasOffState; }
    bool hasDisableImage() const { return pd->hasDisableImage; }
    bool useTrackingImage() const { return pd->useTrackingImage; }
    QPixmap combinedImage() const { return pd->combinedImage; }
    int nSubImages() const { return pd->nSubImages; }
    int nImageCategories() const { return pd->nImageCategories; }
    QColor focusColor() const { return pd->focusColor; }
    bool imagesSwapped() const { return pd->imagesSwapped; }
    // Unlike the other properties, pixmap lives in the widget's own m_ownPixmap rather than in the
    // record, and setting it only stores the value.
    QPixmap pixmap() const { return m_ownPixmap; }
    void setPixmap(const QPixmap &pixmap) { m_ownPixmap = pixmap; }
    // The value that means "on".
    int onValue() const { return pd->boolClipValue != 0 ? pd->boolClipValue - 1 : 1; }
    bool isPressedLook() const { return m_pressed; }
    bool sharesRecord() const { return m_shared; }
    const COnOffButton_PD_KELVA *record() const { return pd; }
    // Returns null once the notifier has been destroyed, because m_selection is a QPointer.
    CSimpleNotifier *selectionObject() const { return m_selection.data(); }

    // Proxy face.
    void connectMemAPI() override;
    void disconnectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;
    bool disabledUI() const override;
    bool disableAutoHide() const override;
    virtual TOnOffStateTrigger onStateTrigger() const;
    virtual TOnOffStateTrigger offStateTrigger() const;
    // The face to show now.
    virtual QPixmap staticPixmap() const;
    // Returns false in this class; it is virtual so a subclass can change it.
    virtual bool blinkingMode() const { return false; }

    // Shows or clears the pressed face.
    void setClicked(bool on);
    // Stops writing on toggles (for subclasses that handle state changes).
    void disconnectAutomaticObserver();

public slots:
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    // 2 is on, anything else off.
    virtual void handleStateChanged(int state);
    // The inline setters only store into the record; none of them repaints or rebuilds the face,
    // so a change shows only once something else redraws the button.
    void setInvertedLogic(bool on) { pd->invertedLogic = on; }
    void setBoolClipValue(int value) { pd->boolClipValue = value; }
    void setHasOffState(bool on) { pd->hasOffState = on; }
    void setDisabledUI(bool on) override;
    void updateErasePixmapSlot();
    void setDisableAutoHide(bool on) { pd->disableAutoHide = on; }
    // The enum is stored in the record's int field, keeping the 0 and 1 values of
    // TOnOffStateTrigger.
    void setOnStateTrigger(const TOnOffStateTrigger trigger) { pd->onStateTrigger = trigger; }
    void setOffStateTrigger(const TOnOffStateTrigger trigger) { pd->offStateTrigger = trigger; }
    void setCombinedImage(const QPixmap &strip);
    void setnSubImages(int rows);
    void setnImageCategories(int columns);
    void setFocusColor(const QColor &colour);
    void setHasDisableImage(bool on);
    void setUseTrackingImage(bool on);
    void setimagesSwapped(bool on) { pd->imagesSwapped = on; }
    void reloadImage();
    // Takes the state a value means and writes it when that changes the state.
    void setNonBoolValue(int value);
    void setSelectionObject(CSimpleNotifier *selection);
    void setCurrentImage(int category);

signals:
    // Declared for users of the library; the button does not emit it.
    void valueChanged(int);

protected slots:
    void clickDelayDone();

protected:
    // Renders the face for the current state and look.
    virtual void rebuildFace();
    virtual void drawFace(QPainter &painter);
    bool triggerIsPush(bool on) const;

    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

    // Record read by all property accessors; m_shared is what sharesRecord reports.
    COnOffButton_PD_KELVA *pd;
    bool m_shared = false;
    bool m_pressed = false;
    bool m_faceDirty = true;
    int m_currentImage = 0;
    // Being a QPointer, this turns into null when the notifier is destroyed instead of dangling.
    QPointer<CSimpleNotifier> m_selection;
    QPixmap m_ownPixmap;
    QPixmap m_face;
    bool m_faceBuilt = false;
    // Handle of one signal connection, stored so that this connection alone can later be
    // disconnected.
    QMetaObject::Connection m_autoConnection;

private:
    void polishButton();
};
