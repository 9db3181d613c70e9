/*
 * Keeps the current and retired device objects under one mutex and hands out shared holds on them.
 * The deleter attached in Set sends the final delete to the application's thread. Retire and Clear
 * move objects out while holding the lock and release them only after it is dropped, so a
 * destructor that calls back into the holder does not block on the same mutex.
 */
#include "app/automat_holder.h"

#include "device/automat.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Deletes at once when the caller is on the application thread or no application exists. From any
// other thread, the delete is queued to the application object's event loop.
void destroyOnUiThread(CAutomat *automat)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        delete automat;
        return;
    }
    QMetaObject::invokeMethod(app, [automat] { delete automat; }, Qt::QueuedConnection);
}

} // namespace

CAutomatHolder::~CAutomatHolder()
{
    Clear();
}

CAutomatHolder::Ptr CAutomatHolder::Get() const
{
    std::lock_guard lock(m_lock);
    return m_current ? m_current : m_retired;
}

CAutomatHolder::Ptr CAutomatHolder::Current() const
{
    std::lock_guard lock(m_lock);
    return m_current;
}

CAutomatHolder::Ptr CAutomatHolder::Retired() const
{
    std::lock_guard lock(m_lock);
    return m_retired;
}

void CAutomatHolder::Set(std::unique_ptr<CAutomat> automat)
{
    Retire();
    // The deleter is attached here, so whichever holder drops the last reference, destruction goes
    // through destroyOnUiThread.
    Ptr fresh(automat.release(), destroyOnUiThread);
    std::lock_guard lock(m_lock);
    m_current = std::move(fresh);
}

bool CAutomatHolder::Retire()
{
    Ptr gone; // let go of outside the lock: its destructor may reach for the frame again
    {
        std::lock_guard lock(m_lock);
        if (!m_current)
            return false;
        gone = std::move(m_retired);
        // The stop flag is set while the lock is held and before the move, so the object a caller
        // gets from Retired already carries the stop request.
        m_current->m_bStop = true;
        m_retired = std::move(m_current);
    }
    return true;
}

void CAutomatHolder::Clear()
{
    Ptr current;
    Ptr retired;
    {
        std::lock_guard lock(m_lock);
        current = std::move(m_current);
        retired = std::move(m_retired);
    }
    // The current object is released before the retired one, and both are released outside the
    // lock.
    current.reset();
    retired.reset();
}
