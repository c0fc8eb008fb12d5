// The notification thread's wake-up protocol and the response handler's wait.
#include "FakeMemAPI.h"

#include "memapi/TResponseHandler_KELVA.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <thread>

namespace {

// A body that counts its passes; the first pass blocks until the test lets it go.
class CountingTask : public MemAPITask_KELVA
{
public:
    using MemAPITask_KELVA::MemAPITask_KELVA;
    QSemaphore inFirstPass, releaseFirstPass, passDone;
    std::atomic<int> passes{0};

    void run() override
    {
        while (!m_terminate.load()) {
            if (passes.fetch_add(1) == 0) {
                inFirstPass.release();
                releaseFirstPass.acquire();
            }
            passDone.release();
            waitForAlert();
        }
    }
};

TEST(MemAPITask, AlertsDuringWorkAreNotLostAndTerminationWakesTheBody)
{
    CountingTask task(nullptr);
    task.start();
    task.inFirstPass.acquire();
    task.alert();
    task.alert();
    task.alert();
    EXPECT_TRUE(task.wakeRequest());
    task.releaseFirstPass.release();
    task.passDone.acquire(2); // the first pass and exactly one more without waiting
    // The body now waits; a termination request wakes it and it ends.
    task.requestTermination();
    ASSERT_TRUE(task.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(task.passes.load(), 2);
}

TEST(MemAPITask, AlertProxyWithoutServiceFiresNothing)
{
    MemAPITask_KELVA task(nullptr);
    EXPECT_FALSE(task.alertProxy(1, 1, 1));
}

TEST(ResponseHandler, AFailedSendDoesNotWait)
{
    FakeMemAPI api;
    api.m_writeResult = KResult::Fail;
    const unsigned char msg[] = {0xF0, 0xF7};
    TResponseHandler_KELVA handler(api);
    EXPECT_EQ(api.m_handler, &handler);
    // A day-long time-out: the test would hang if it waited.
    EXPECT_EQ(handler.wait(msg, 2, 24 * 3600 * 1000), KResult::Timeout);
    EXPECT_EQ(api.m_handler, nullptr);
}

TEST(ResponseHandler, AnswersFromAnyThreadEndTheWait)
{
    FakeMemAPI api;
    const unsigned char msg[] = {0xF0, 0xF7};
    {
        // Before the wait, on the waiting thread itself: kept, no deadlock.
        TResponseHandler_KELVA handler(api);
        handler.msgReceived(0x55);
        EXPECT_EQ(handler.wait(msg, 2, 24 * 3600 * 1000), 0x55);
    }
    {
        TResponseHandler_KELVA handler(api);
        std::thread answer([&] { handler.msgReceived(0); });
        EXPECT_EQ(handler.wait(msg, 2, 24 * 3600 * 1000), KResult::Ok);
        answer.join();
    }
    {
        TResponseHandler_KELVA handler(api);
        EXPECT_EQ(handler.wait(nullptr, 0, 0), KResult::Timeout);
    }
}

TEST(ResponseHandler, DestroyedUnwaitedItUnregisters)
{
    FakeMemAPI api;
    {
        TResponseHandler_KELVA handler(api);
    }
    EXPECT_EQ(api.m_handler, nullptr);
    EXPECT_EQ(api.m_handlerCalls, 2);
}

} // namespace
