// The host services: recall forwarding, error texts, the recall's feature
// set before and after the connection, and the component's image URLs.
#include "EditorFixture.h"

#include <QUrl>

#include <cstdlib>

using namespace EditorFixture;

namespace {

class HostServices : public Test
{
protected:
    void SetUp() override
    {
        Test::SetUp();
        void *out = nullptr;
        ASSERT_EQ(component->QueryInterface(IID_IMPServices(), &out), KResult::Ok);
        services = static_cast<IMPServices *>(out);
    }
    void TearDown() override
    {
        if (services)
            services->Release();
        Test::TearDown();
    }
    static QString take(char16_t *text)
    {
        const QString s = QString::fromUtf16(text);
        std::free(text);
        return s;
    }
    IMPServices *services = nullptr;
};

} // namespace

TEST_F(HostServices, RecallNeedsTheServiceAndErrorCodesReadAsSignedNumbers)
{
    EXPECT_EQ(services->MPRecall(true, nullptr, 0), KResult::Unexpected);
    EXPECT_EQ(services->MPTerminateRecall(), KResult::Aborted);
    char16_t *text = nullptr;
    EXPECT_EQ(services->MPTranslateErrorCode(KResult::Fail, &text), KResult::Ok);
    EXPECT_EQ(take(text), QStringLiteral("-2147483640"));
    EXPECT_EQ(services->MPTranslateErrorCode(0, nullptr), KResult::Unexpected);
    ASSERT_EQ(connect(), KResult::Ok);
    // The test service's recall is the base's: it refuses.
    EXPECT_EQ(services->MPRecall(true, nullptr, 0), KResult::Fail);
    EXPECT_EQ(services->MPTerminateRecall(), KResult::Aborted);
}

TEST_F(HostServices, TheFeatureSetFallsBackToAllAndCurrent)
{
    uint32_t features = 0, third = 9, preferred = 9;
    bool flag = true;
    char16_t *names = nullptr;
    EXPECT_EQ(services->MPRecallFeatureSet(&features, &names, &third, &flag, &preferred), KResult::Ok);
    EXPECT_EQ(take(names), QStringLiteral("All;Current"));
    EXPECT_EQ(features, 1u);
    EXPECT_EQ(third, 0u);
    EXPECT_EQ(preferred, 0u);
    EXPECT_FALSE(flag) << "no service";
    // With a service that answers nothing of its own, the flag tells
    // whether it is offline.
    ASSERT_EQ(connect(), KResult::Ok);
    service.MAPI_setOnline(0);
    EXPECT_EQ(services->MPRecallFeatureSet(nullptr, nullptr, nullptr, &flag, nullptr), KResult::Ok);
    EXPECT_TRUE(flag);
}

TEST_F(HostServices, ImageUrlsFillOnlyWhatIsAskedFor)
{
    char16_t *on = nullptr;
    EXPECT_EQ(services->MPImageURL(nullptr, &on), KResult::Ok);
    ASSERT_NE(on, nullptr);
    const QUrl url(take(on));
    EXPECT_EQ(url.scheme(), QStringLiteral("file"));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/image_on.png")));
    char16_t *off = nullptr;
    EXPECT_EQ(services->MPImageURL(&off, nullptr), KResult::Ok);
    EXPECT_TRUE(take(off).endsWith(QStringLiteral("/image_off.png")));
}
