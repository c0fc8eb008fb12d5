// The host services: recall forwarding, error texts, the recall's feature
// set before and after the connection, and the component's image URLs.
#include "EditorFixture.h"

#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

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

// ---------------------------------------------------------------- teardown

namespace {

// A service that counts its references as a real one does (it goes at 0;
// the test's own reference stands for the memory) and keeps one recall call
// inside until the test lets it go, noting the count it sees once let go.
class HeldService : public FakeHost::Service
{
public:
    enum Call { NoCall = -1, Recall, Terminate, FeatureSet };

    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override { return uint32_t(--m_refs); }
    int refs() const { return m_refs.load(); }

    KRESULT MAPI_totalRecall(void *, bool, unsigned int, IMPClientProgressHandler *, KRESULT *) override
    {
        holdIf(Recall);
        return KResult::Ok;
    }
    KRESULT MAPI_recallFeatureSet(uint32_t *, char16_t **, uint32_t *, bool *, uint32_t *) override
    {
        holdIf(FeatureSet);
        return KResult::Ok;
    }
    void MAPI_cancelRecall() override { holdIf(Terminate); }

    void hold(Call call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = call;
        m_inside = m_letGo = false;
        m_refsWhenLetGo = -1;
    }
    bool waitInside()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_inside; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_letGo = true;
        m_changed.notify_all();
    }
    int refsWhenLetGo()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_refsWhenLetGo;
    }

private:
    void holdIf(Call call)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (call != m_held)
            return;
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_letGo; });
        m_refsWhenLetGo = m_refs.load();
    }

    std::atomic<int> m_refs{1};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = NoCall;
    bool m_inside = false;
    bool m_letGo = false;
    int m_refsWhenLetGo = -1;
};

class HostServicesTeardown : public ComponentFixture::HostedTest<HeldService>
{
protected:
    void SetUp() override { installHost(QStringLiteral("/nonexistent/kelva-addons")); }
    void TearDown() override
    {
        releaseComponent();
        removeHost();
        EXPECT_EQ(service.refs(), 1) << "every reference on the service was given back";
    }
};

} // namespace

// The host lets the component go on the GUI thread while another of its
// threads is still inside a recall call that went on to the service. The
// component's teardown lets go of the service; that call must keep the
// service until it has left it.
TEST_F(HostServicesTeardown, ACallInsideTheServiceKeepsItWhileTheComponentGoes)
{
    const struct
    {
        const char *name;
        HeldService::Call call;
        std::function<KRESULT(IMPServices *)> make;
        KRESULT result;
    } cases[] = {
        {"MPTerminateRecall", HeldService::Terminate, [](IMPServices *s) { return s->MPTerminateRecall(); },
         KResult::Aborted},
        {"MPRecall", HeldService::Recall, [](IMPServices *s) { return s->MPRecall(false, nullptr, 0); }, KResult::Ok},
        {"MPRecallFeatureSet", HeldService::FeatureSet,
         [](IMPServices *s) { return s->MPRecallFeatureSet(nullptr, nullptr, nullptr, nullptr, nullptr); },
         KResult::Ok},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!component) {
            component = ComponentFixture::makeComponent();
            ASSERT_NE(component, nullptr);
            comp = static_cast<CompIMPInitialise_KELVA *>(component);
        }
        ASSERT_EQ(connect(), KResult::Ok);
        void *out = nullptr;
        ASSERT_EQ(component->QueryInterface(IID_IMPServices(), &out), KResult::Ok);
        auto *services = static_cast<IMPServices *>(out);
        service.hold(c.call);
        KRESULT result = KResult::Unexpected;
        std::thread host([&] { result = c.make(services); });
        ASSERT_TRUE(service.waitInside());
        // The last references go on the GUI thread: the component is taken
        // apart at once, the held call still inside the service.
        services->Release();
        component->MPDisconnect();
        component->Release();
        component = nullptr;
        comp = nullptr;
        EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0) << "the component went";
        service.letGo();
        host.join();
        EXPECT_EQ(result, c.result);
        EXPECT_GE(service.refsWhenLetGo(), 2) << "the call still held the service when the component had gone";
        EXPECT_EQ(service.refs(), 1);
        service.hold(HeldService::NoCall);
    }
}
