/*
 * Carries host calls to the dispatcher's thread as parameter records. Each record holds one
 * reference on its target from construction until deletion. post moves the record to the thread of
 * the application server's dispatcher and posts a TMarshallEvent_KELVA carrying a static marshall
 * function. When that function runs, runRecord casts the object back to its record type and makes
 * the call only if target() still resolves. It then raises the wait count and deletes the record,
 * which gives the reference back.
 */
#include "genericeditor/TSimpleMarshaller_KELVA.h"

#include "appserver/CAppServer.h"
#include "appserver/TMarshallEvent_KELVA.h"
#include "genericeditor/CompIPersistStream.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"

#include <QCoreApplication>

// A null target is allowed: nothing is counted, target() then yields null, and runRecord skips the
// call, so status stays 0.
TSimpleMarshaller_KELVA::TSimpleMarshaller_KELVA(IKUnknown *target) : m_target(target)
{
    if (m_target)
        m_target->AddRef();
}

TSimpleMarshaller_KELVA::~TSimpleMarshaller_KELVA()
{
    // Raised here as well, so after runRecord's releaseWaitCondition and this delete the count has
    // gone from 0 to 2. The pointer is cleared before Release, so the record never names a target
    // it no longer holds.
    ++m_done;
    if (IKUnknown *target = m_target) {
        m_target = nullptr;
        target->Release();
    }
}

void TSimpleMarshaller_KELVA::post(TSimpleMarshaller_KELVA *record, void (*callback)(QObject *))
{
    QObject *ms = CAppServer::MS();
    // With no dispatcher the callback runs here on the calling thread and deletes the record, so
    // the caller must not touch it after post.
    if (!ms) {
        callback(record);
        return;
    }
    // The record must belong to the dispatcher's thread before the event is posted, because the
    // callback deletes it there.
    record->moveToThread(ms->thread());
    QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(record, callback));
}

namespace {

// A record on the GUI thread: the call on its target (when that is still
// there), then the waiting caller goes on and the record is deleted.
template <class Record, class Call>
void runRecord(QObject *object, Call call)
{
    // An object of another record type makes runRecord do nothing, so each record must be posted
    // with its own class's marshall.
    auto *record = dynamic_cast<Record *>(object);
    if (!record)
        return;
    // target() is null when the held pointer is not of the expected concrete type; the call is
    // then skipped and m_status keeps 0.
    if (auto *target = record->target())
        call(*record, target);
    record->releaseWaitCondition();
    delete record;
}

CompIPropertyPage_KELVA *pageOf(IKUnknown *target)
{
    // The stored pointer is taken as the page's IPropertyPage base, then checked by dynamic_cast
    // to be a CompIPropertyPage_KELVA; a null pointer stays null.
    return dynamic_cast<CompIPropertyPage_KELVA *>(static_cast<IPropertyPage *>(target));
}

} // namespace

// ---------------------------------------------------------------- page records

IPropertyPage_Activate_params_KELVA::IPropertyPage_Activate_params_KELVA(CompIPropertyPage_KELVA *page, WId parent,
                                                                         const tagRECT &rect)
    : TSimpleMarshaller_KELVA(page), m_parent(parent), m_rect(rect)
{
}

CompIPropertyPage_KELVA *IPropertyPage_Activate_params_KELVA::target() const
{
    return pageOf(m_target);
}

void IPropertyPage_Activate_params_KELVA::marshall(QObject *object)
{
    runRecord<IPropertyPage_Activate_params_KELVA>(object, [](auto &record, auto *page) {
        // The last argument is always false here; the page's result becomes the record's status.
        record.m_status = page->Activate(record.m_parent, &record.m_rect, false);
    });
}

IPropertyPage_Show_params_KELVA::IPropertyPage_Show_params_KELVA(CompIPropertyPage_KELVA *page, uint32_t command)
    : TSimpleMarshaller_KELVA(page), m_command(command)
{
}

CompIPropertyPage_KELVA *IPropertyPage_Show_params_KELVA::target() const
{
    return pageOf(m_target);
}

void IPropertyPage_Show_params_KELVA::marshall(QObject *object)
{
    runRecord<IPropertyPage_Show_params_KELVA>(object, [](auto &record, auto *page) {
        record.m_status = page->Show(record.m_command);
    });
}

IPropertyPage_Move_params_KELVA::IPropertyPage_Move_params_KELVA(CompIPropertyPage_KELVA *page, const tagRECT &rect)
    : TSimpleMarshaller_KELVA(page), m_rect(rect)
{
}

CompIPropertyPage_KELVA *IPropertyPage_Move_params_KELVA::target() const
{
    return pageOf(m_target);
}

void IPropertyPage_Move_params_KELVA::marshall(QObject *object)
{
    runRecord<IPropertyPage_Move_params_KELVA>(object, [](auto &record, auto *page) {
        record.m_status = page->Move(&record.m_rect);
    });
}

IPropertyPage_removeUI_params::IPropertyPage_removeUI_params(CompIPropertyPage_KELVA *page)
    : TSimpleMarshaller_KELVA(page)
{
}

CompIPropertyPage_KELVA *IPropertyPage_removeUI_params::target() const
{
    return pageOf(m_target);
}

void IPropertyPage_removeUI_params::marshall(QObject *object)
{
    runRecord<IPropertyPage_removeUI_params>(object, [](auto &, auto *page) {
        page->removeUI();
    });
}

// ---------------------------------------------------------------- persist record

IPersistStream_Load_params::IPersistStream_Load_params(CompIPersistStream *persist)
    : TSimpleMarshaller_KELVA(static_cast<IPersistStream *>(persist))
{
}

CompIPersistStream *IPersistStream_Load_params::target() const
{
    // Resolved as the pages are: first through the IPersistStream base, then checked down to the
    // concrete persist object.
    return dynamic_cast<CompIPersistStream *>(static_cast<IPersistStream *>(m_target));
}

void IPersistStream_Load_params::marshall(QObject *object)
{
    runRecord<IPersistStream_Load_params>(object, [](auto &record, auto *persist) {
        // replayLoad applies the load that the persist object kept, and its result becomes the
        // record's status.
        record.m_status = persist->replayLoad();
    });
}
