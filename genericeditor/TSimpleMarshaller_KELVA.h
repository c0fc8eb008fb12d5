// Host calls carried to the GUI thread. A host call that touches widgets is
// packed into a parameter record that holds a reference on the object the
// call is for, posted to the application server's dispatcher and answered
// with 0 at once; the call runs later on the GUI thread, in posting order,
// and the record then deletes itself, which gives the reference back.
//
// Records are made on host threads and moved to the GUI thread at once; they
// are deleted only by their callback there, so no thread reads a record
// after it was posted. With no Qt application the call runs at once on the
// calling thread (there are no widgets then either).
#pragma once

#include "interfaces/HostProtocol.h"

#include <QObject>

#include <atomic>

class CompIPersistStream;
class CompIPropertyPage_KELVA;

class TSimpleMarshaller_KELVA : public QObject
{
public:
    // target: the object the call is for; one reference is held until the
    // record is deleted.
    explicit TSimpleMarshaller_KELVA(IKUnknown *target);
    ~TSimpleMarshaller_KELVA() override;

    // The result of the carried call (0 until it ran).
    KRESULT status() const { return m_status.load(); }
    // Raised when the carried call has run.
    void releaseWaitCondition() { ++m_done; }

    // Any thread. Moves the record to the GUI thread and posts callback for
    // it there; without a Qt application runs callback now. The record is the
    // callback's from then on.
    static void post(TSimpleMarshaller_KELVA *record, void (*callback)(QObject *));

protected:
    IKUnknown *m_target;
    std::atomic<KRESULT> m_status{0};
    std::atomic<int> m_done{0};
};

class IPropertyPage_Activate_params_KELVA : public TSimpleMarshaller_KELVA
{
public:
    IPropertyPage_Activate_params_KELVA(CompIPropertyPage_KELVA *page, WId parent, const tagRECT &rect);
    CompIPropertyPage_KELVA *target() const;
    static void marshall(QObject *record);

private:
    WId m_parent;
    tagRECT m_rect;
};

class IPropertyPage_Show_params_KELVA : public TSimpleMarshaller_KELVA
{
public:
    IPropertyPage_Show_params_KELVA(CompIPropertyPage_KELVA *page, uint32_t command);
    CompIPropertyPage_KELVA *target() const;
    static void marshall(QObject *record);

private:
    uint32_t m_command;
};

class IPropertyPage_Move_params_KELVA : public TSimpleMarshaller_KELVA
{
public:
    IPropertyPage_Move_params_KELVA(CompIPropertyPage_KELVA *page, const tagRECT &rect);
    CompIPropertyPage_KELVA *target() const;
    static void marshall(QObject *record);

private:
    tagRECT m_rect;
};

class IPropertyPage_removeUI_params : public TSimpleMarshaller_KELVA
{
public:
    explicit IPropertyPage_removeUI_params(CompIPropertyPage_KELVA *page);
    CompIPropertyPage_KELVA *target() const;
    static void marshall(QObject *record);
};

// Replays the load the persist sub-object keeps (it holds the stream's
// reference until the load is applied).
class IPersistStream_Load_params : public TSimpleMarshaller_KELVA
{
public:
    explicit IPersistStream_Load_params(CompIPersistStream *persist);
    CompIPersistStream *target() const;
    static void marshall(QObject *record);
};
