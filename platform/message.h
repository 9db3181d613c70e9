#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace platform {

using MessageId = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Handles are never reused, so a stale handle can never reach a newer window.
enum class WindowHandle : std::uintptr_t { None = 0 };

inline WParam toWParam(WindowHandle h) { return static_cast<WParam>(h); }
inline WindowHandle handleFromParam(WParam w) { return static_cast<WindowHandle>(w); }

// Message ids of the platform itself; the program's own ids lie above UserBase.
namespace msg {
inline constexpr MessageId Close = 0x0010;
inline constexpr MessageId Timer = 0x0113;
inline constexpr MessageId UserBase = 0x0400;
inline constexpr MessageId RegisteredBase = 0xC000;
} // namespace msg

// A record travelling with a message. An owned payload belongs to the message until a
// handler takes it; whatever is not taken is freed with the message, including when the
// receiving window is gone. A borrowed payload stays the sender's (synchronous sends); a
// record lent as const is handed out only as const.
class Payload {
public:
    Payload() = default;
    Payload(const Payload &) = delete;
    Payload &operator=(const Payload &) = delete;
    Payload(Payload &&other) noexcept { swap(other); }
    Payload &operator=(Payload &&other) noexcept
    {
        Payload(std::move(other)).swap(*this);
        return *this;
    }
    ~Payload()
    {
        if (m_deleter)
            m_deleter(m_ptr);
    }

    template<class T>
    static Payload owned(std::unique_ptr<T> value)
    {
        Payload p;
        p.m_ptr = value.release();
        p.m_type = &typeid(T);
        if (p.m_ptr)
            p.m_deleter = [](void *ptr) { delete static_cast<T *>(ptr); };
        return p;
    }

    template<class T>
    static Payload borrowed(T *value)
    {
        Payload p;
        p.m_ptr = const_cast<std::remove_const_t<T> *>(value);
        p.m_type = &typeid(T);
        p.m_readOnly = std::is_const_v<T>;
        return p;
    }

    bool isEmpty() const { return m_ptr == nullptr; }
    bool isOwned() const { return m_deleter != nullptr; }

    // The record if it is a T, else null; the payload keeps it. A record lent as const comes
    // only as get<const T>().
    template<class T>
    T *get() const
    {
        if (!m_ptr || *m_type != typeid(T) || (m_readOnly && !std::is_const_v<T>))
            return nullptr;
        return static_cast<T *>(m_ptr);
    }

    // Takes an owned T over; null when the payload is borrowed, empty or another type.
    template<class T>
    std::unique_ptr<T> take()
    {
        if (!isOwned() || *m_type != typeid(T))
            return nullptr;
        auto *ptr = static_cast<T *>(m_ptr);
        m_ptr = nullptr;
        m_deleter = nullptr;
        return std::unique_ptr<T>(ptr);
    }

private:
    void swap(Payload &other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        std::swap(m_type, other.m_type);
        std::swap(m_deleter, other.m_deleter);
        std::swap(m_readOnly, other.m_readOnly);
    }

    void *m_ptr = nullptr;
    const std::type_info *m_type = nullptr;
    void (*m_deleter)(void *) = nullptr;
    bool m_readOnly = false;
};

struct Message {
    MessageId id = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    Payload payload;
};

} // namespace platform
