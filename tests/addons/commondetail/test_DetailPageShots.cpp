// Every tab of the common detail window and of a part detail window, bound
// to the reference data and grabbed as the user sees it. The pictures are
// written to test-shots/detailpages in the build tree for looking at; the
// test checks what a look at them would: every tab shows its own picture,
// and the page's captions read light on the dark panel.
#include "DetailPageFixture.h"

#include "addons/commondetail/CommonDetailAddOn.h"
#include "addons/commondetail/CommonDetailIEditorExtensions.h"
#include "addons/partdetail/PartDetailAddOn.h"
#include "addons/partdetail/PartDetailIEditorExtensions.h"

#include "widgets/CPopupItem_KELVA.h"
#include "widgets/CPopup_KELVA.h"

#include <QDir>
#include <QImage>
#include <QStackedWidget>

namespace {

// The share of a grab's pixels that are dark: the panel, not Qt's light default.
double darkShare(const QImage &image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 90)
                ++dark;
    return double(dark) / (double(image.width()) * image.height());
}

class DetailPageShots : public DetailPageTest
{
protected:
    static QString folder()
    {
        const QString dir = QStringLiteral(KELVA_BINARY_DIR "/test-shots/detailpages");
        QDir().mkpath(dir);
        return dir;
    }

    // Grabs each tab of a window; the pictures must differ from tab to tab.
    template <class Page>
    void shootTabs(QWidget *window, Page *page, int tabs, const QString &name)
    {
        window->show();
        QList<QImage> shots;
        for (int tab = 0; tab < tabs; ++tab) {
            SCOPED_TRACE(tab);
            page->selectTab(tab);
            deliver();
            const QImage shot = window->grab().toImage();
            EXPECT_TRUE(shot.save(QStringLiteral("%1/%2-tab%3.png").arg(folder(), name).arg(tab)));
            EXPECT_GT(darkShare(shot), 0.6);
            for (const QImage &before : std::as_const(shots))
                EXPECT_NE(before, shot);
            shots.append(shot);
        }
    }
};

TEST_F(DetailPageShots, CommonDetailTabs)
{
    std::unique_ptr<CommonDetailAddOn, AddOnReleaser<CommonDetailAddOn>> addOn(new CommonDetailAddOn);
    addOn->GP_initialize(api, &services);
    std::unique_ptr<QWidget> window(addOn->GP_create(0, nullptr));
    ASSERT_NE(window, nullptr);
    auto *page = dynamic_cast<CommonDetailIEditorExtensions *>(addOn->GP_extension(window.get(), nullptr));
    ASSERT_NE(page, nullptr);
    page->EX_postInitialize(api);
    shootTabs(window.get(), page, 7, QStringLiteral("common"));

    // The reverb type's grid: the named types in columns of about 30, dark.
    page->selectTab(1);
    auto *reverb = page->Frames[1]->findChild<CPopup_KELVA *>();
    ASSERT_NE(reverb, nullptr);
    reverb->dynamicPopup();
    deliver();
    CPopupItem_KELVA *grid = reverb->PopupItem();
    ASSERT_NE(grid, nullptr);
    const QImage shot = grid->grab().toImage();
    EXPECT_TRUE(shot.save(folder() + QStringLiteral("/common-reverb-types.png")));
    EXPECT_GT(darkShare(shot), 0.5);
    reverb->cancel();
}

TEST_F(DetailPageShots, PartDetailTabs)
{
    std::unique_ptr<PartDetailAddOn, AddOnReleaser<PartDetailAddOn>> addOn(new PartDetailAddOn);
    addOn->GP_initialize(api, &services);
    std::unique_ptr<QWidget> window(addOn->GP_create(3, nullptr));
    ASSERT_NE(window, nullptr);
    auto *page = dynamic_cast<PartDetailIEditorExtensions *>(addOn->GP_extension(window.get(), nullptr));
    ASSERT_NE(page, nullptr);
    page->EX_postInitialize(api);
    shootTabs(window.get(), page, 7, QStringLiteral("part3"));
}

} // namespace
