// Labels that show text rather than change a parameter: the value label next
// to knobs, faders and selectors (with a temporary second text while a
// control moves, an image face, a focus look and typed numbers), the label
// with a clickable hot spot, and the opener that ties a hot spot to an
// editor window.
#pragma once

#include "widgets/ControlBinding.h"
#include "widgets/widgets_global.h"

#include "interfaces/KGuid.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <algorithm>

class TMemProxy_KELVA;
namespace NS_Utilities { class CNumEdit_KELVA; }

class KELVA_WIDGETS_EXPORT CLabelDisplay_KELVA : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setcombinedImage)
    Q_PROPERTY(bool inverseColorOnFocus READ inverseColorOnFocus WRITE setInverseColorOnFocus)
    Q_PROPERTY(bool editable READ editable WRITE setEditable)
    Q_PROPERTY(QString editFormat READ editFormat WRITE setEditFormat)
    Q_PROPERTY(bool greyOnDisable READ isGreyOnDisable WRITE setGreyOnDisable)
public:
    explicit CLabelDisplay_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~CLabelDisplay_KELVA() override;

    QColor focusColor() const { return m_focusColor; }
    int nSubImages() const { return m_nSubImages; }
    QPixmap combinedImage() const { return m_combinedImage; }
    bool inverseColorOnFocus() const { return m_inverseColorOnFocus; }
    bool editable() const { return m_editable; }
    QString editFormat() const { return m_editFormat; }
    bool isGreyOnDisable() const { return m_greyOnDisable; }
    // Alternative displays in progress.
    int altDisplayCount() const { return m_altCount; }
    // How often the face was rendered (a repaint that found nothing new
    // renders nothing).
    int faceBuilds() const { return m_faceBuilds; }

    void setFont(const QFont &font);

public slots:
    void setEditable(bool on) { m_editable = on; }
    void setEditFormat(const QString &format) { m_editFormat = format; }
    void setnSubImages(int count) { m_nSubImages = std::max(1, count); }
    // GUI thread only (ignored elsewhere). Texts set from now on are the
    // alternative ones, shown at once.
    void altDisplayBegin();
    // GUI thread only. 700 ms later one begin is undone.
    void altDisplayEnd();
    void handle_altDisplayEnd();
    virtual void setText(const QString &text);
    // The text without its last two characters (the unit).
    virtual void setTextNoUnit(const QString &text);
    void setFocusColor(const QColor &colour);
    void setcombinedImage(const QPixmap &strip) { m_combinedImage = strip; }
    void setInverseColorOnFocus(bool on) { m_inverseColorOnFocus = on; }
    void setGreyOnDisable(bool on) { m_greyOnDisable = on; }
    void acceptNum(double number);

signals:
    void valueChanged(double);

protected:
    // Renders the whole look into the face pixmap.
    void rebuildFace();
    virtual void drawFace(QPainter &painter);

    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int m_altCount = 0;
    QString m_normalText;
    QString m_altText;
    bool m_textSet = false;
    QColor m_focusColor;
    QPixmap m_combinedImage;
    int m_nSubImages = 1;
    bool m_inverseColorOnFocus = false;
    bool m_editable = false;
    NS_Utilities::CNumEdit_KELVA *m_numEdit = nullptr; // child
    QString m_editFormat;
    bool m_greyOnDisable = false;
    QPixmap m_face;
    int m_faceBuilds = 0;
};

class KELVA_WIDGETS_EXPORT CHotspotLabel_KELVA : public CLabelDisplay_KELVA
{
    Q_OBJECT
    Q_PROPERTY(QRect hotSpot READ hotSpot WRITE setHotSpot)
    Q_PROPERTY(int hotButtons READ hotButtons WRITE setHotButtons)
public:
    // The name is not used: the label has no object name.
    explicit CHotspotLabel_KELVA(QWidget *parent = nullptr, const char *name = nullptr);

    QRect hotSpot() const { return m_hotSpot; }
    ButtonState hotButtons() const { return m_hotButtons; }

public slots:
    void setHotSpot(const QRect &spot) { m_hotSpot = spot; }
    void setHotButtons(ButtonState buttons) { m_hotButtons = buttons; }

signals:
    void hotspotClicked();
    void hotspotDoubleClicked();
    void hotspotDoubleClicked(ButtonState);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QRect m_hotSpot;
    ButtonState m_hotButtons = KelvaButton::LeftButton;
};

class KELVA_WIDGETS_EXPORT EditorOpener_KELVA : public QObject
{
    Q_OBJECT
public:
    // A child of the label. Without a proxy the opener connects nothing.
    EditorOpener_KELVA(CHotspotLabel_KELVA *label, TMemProxy_KELVA *proxy, const K_GUID &editor, int subId,
                       ButtonState state, int channelOffset);

public slots:
    // Opens the editor through the client services and tells it the part
    // (the proxy's channel plus the offset); nothing when the state differs
    // from the required one (-1: any), without a proxy or client services.
    void openAnEditor(ButtonState state);
    void openAnEditor();

private:
    K_GUID m_editor;
    int m_subId;
    ButtonState m_state;
    TMemProxy_KELVA *m_proxy;
    QPointer<QObject> m_proxyGuard; // the proxy as a QObject, when it is one
    bool m_proxyIsObject;
    int m_channelOffset;
};
