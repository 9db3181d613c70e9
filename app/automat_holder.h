#pragma once

#include <memory>
#include <mutex>

class CAutomat;

// The main frame's hold on the device object: the current one and the one it replaced, which
// stays alive until the next replacement so that messages and sequences still addressed to it
// find a valid object. Callers on any thread get a shared hold that keeps the object alive for
// as long as they use it; the object itself is always destroyed on the user-interface thread,
// where its sequence windows live.
class CAutomatHolder {
public:
    using Ptr = std::shared_ptr<CAutomat>;

    CAutomatHolder() = default;
    ~CAutomatHolder();
    CAutomatHolder(const CAutomatHolder &) = delete;
    CAutomatHolder &operator=(const CAutomatHolder &) = delete;

    // The current object, or the retired one when there is no current one; empty when neither.
    Ptr Get() const;
    // The current object only.
    Ptr Current() const;
    Ptr Retired() const;

    // Makes the object the current one; a current one is retired first.
    void Set(std::unique_ptr<CAutomat> automat);
    // The current object becomes the retired one with its stop flag set, and the retired one
    // before it goes. False, and nothing changed, when there is no current object.
    bool Retire();
    // Lets go of both, the current one first.
    void Clear();

private:
    mutable std::mutex m_lock;
    Ptr m_current;
    Ptr m_retired;
};
