// A counted interface pointer. Assigning a different pointer adds a
// reference to the new one, then releases the old one; assigning the same
// pointer does nothing; destruction releases. Adopting a freshly made object
// takes over its initial reference.
//
// Not locked: an owner that shares one between threads guards it.
#pragma once

#include <utility>

template <class T>
class TCOMPtr
{
public:
    TCOMPtr() = default;
    TCOMPtr(const TCOMPtr &other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ~TCOMPtr() { reset(); }

    // Takes over the object's initial reference (no AddRef).
    static TCOMPtr adopt(T *fresh)
    {
        TCOMPtr p;
        p.m_p = fresh;
        return p;
    }

    TCOMPtr &operator=(T *p)
    {
        if (p == m_p)
            return *this;
        if (p)
            p->AddRef();
        T *old = m_p;
        m_p = nullptr;
        if (old)
            old->Release();
        m_p = p;
        return *this;
    }
    TCOMPtr &operator=(const TCOMPtr &other) { return *this = other.m_p; }

    // Releases the held pointer (the member is null before Release runs).
    void reset()
    {
        T *old = m_p;
        m_p = nullptr;
        if (old)
            old->Release();
    }

    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};
