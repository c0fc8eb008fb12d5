// A parameter-bound label that opens a menu of named choices when clicked:
// it shows the chosen item's text, or the matching row of an image strip;
// choosing an item writes the item's value. In numeric mode the menu lists
// the items sorted as numbers.
#pragma once

#include "widgets/widgets_global.h"

#include "memapi/TMemProxy_KELVA.h"

#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class KELVA_WIDGETS_EXPORT CMenuObject_KELVA : public QMenu
{
    Q_OBJECT
public:
    CMenuObject_KELVA(QWidget *parent = nullptr, const char *name = nullptr);

    // Pops up under the owner's bottom-left pixel; without an owner it is
    // only shown and given the focus.
    void popup(QWidget *owner);
    QWidget *owner() const { return m_owner.data(); }
    // The action of a menu id, or null.
    QAction *actionOf(int id) const;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    QPointer<QWidget> m_owner;
};

class KELVA_WIDGETS_EXPORT CPullDownMenu_KELVA : public QLabel, public TMemProxy_KELVA
{
    Q_OBJECT
    Q_PROPERTY(QPixmap combinedImage READ combinedImage WRITE setCombinedImage)
    Q_PROPERTY(QString menuItemList READ menuItemList WRITE setMenuItemList)
    Q_PROPERTY(int nSubImages READ nSubImages WRITE setnSubImages)
    Q_PROPERTY(bool enableFocusRect READ focusRectEnabled WRITE setEnableFocusRect)
    Q_PROPERTY(bool sorted READ sorted WRITE setSorted)
    Q_PROPERTY(bool wantCheck READ wantCheck WRITE setWantCheck)
    Q_PROPERTY(QString namedAddress READ namedAddress WRITE setNamedAddress)
    Q_PROPERTY(bool undoEnable READ isUndoEnable WRITE setUndoEnable)
    Q_PROPERTY(int numDefaultKind READ numDefaultKind WRITE setNumDefaultKind)
public:
    // The name is not used: the label has no object name.
    explicit CPullDownMenu_KELVA(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPullDownMenu_KELVA() override;

    QPixmap combinedImage() const { return m_combinedImage; }
    QString menuItemList() const { return m_items.join(QLatin1Char(';')); }
    int nSubImages() const { return m_nSubImages; }
    bool focusRectEnabled() const { return m_enableFocusRect; }
    bool sorted() const { return m_sorted; }
    bool wantCheck() const { return m_wantCheck; }
    int selectedItem() const { return m_selectedItem; }
    int currentIndex() const { return m_currentIndex; }
    int items() const { return int(m_items.size()); }
    CMenuObject_KELVA *menu() const { return m_menu; }
    // The text shown now (empty while nothing is chosen or with a strip).
    QString shownText() const;

    void popup();
    int memapiToMenu(int valueIndex) const;
    int menuToMemapi(int menuId) const;
    void updateCheck(int menuId);
    void updateDimensions();
    void adjustParams() { setCurrentImage(0); }
    static QString padWithZeros(const QString &text);

    // Proxy face.
    void connectMemAPI() override;
    const QString &namedAddress() const override;
    bool isUndoEnable() const override;
    int numDefaultKind() const override;

public slots:
    void process(const Q_UINT8 *rawData, int operation, Q_UINT32 extra) override;
    void setNamedAddress(const QString &address) override;
    void setUndoEnable(bool on) override;
    void setNumDefaultKind(int kinds) override;
    void setCombinedImage(const QPixmap &strip);
    void setMenuItemList(const QString &text);
    void setnSubImages(int rows);
    void setEnableFocusRect(bool on);
    void setCurrentImage(int menuId);
    void toggleImage();
    void indexChanged(int menuId);
    void setSorted(bool on) { m_sorted = on; }
    void setWantCheck(bool on);
    void incMenu();
    void decMenu();

signals:
    void valueChanged(int);

protected slots:
    void changedTheMenu(int menuId);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QPixmap m_combinedImage;
    QStringList m_items;
    QStringList m_sortedItems;
    int m_currentIndex = 0;
    int m_selectedItem = -1;
    CMenuObject_KELVA *m_menu; // child
    int m_nSubImages = 1;
    bool m_enableFocusRect = false;
    int m_valueOffset = 0;
    bool m_sorted = false;
    bool m_wantCheck = true;
    QMap<int, int> m_menuToValue;
    QMap<int, int> m_valueToMenu;
};
