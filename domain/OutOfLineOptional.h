#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace zav {

// An optional value held on the heap and shared between copies until one of them is
// changed. It reads like std::optional but takes one pointer of room when absent, which
// suits a large field that most records leave empty.
template<class T>
class OutOfLineOptional {
public:
    using value_type = T;

    OutOfLineOptional() = default;
    OutOfLineOptional(std::nullopt_t) {}
    OutOfLineOptional(const T& value) : m_value(std::make_shared<T>(value)) {}
    OutOfLineOptional(T&& value) : m_value(std::make_shared<T>(std::move(value))) {}
    OutOfLineOptional(const std::optional<T>& value)
        : m_value(value ? std::make_shared<T>(*value) : nullptr)
    {
    }
    OutOfLineOptional(std::optional<T>&& value)
        : m_value(value ? std::make_shared<T>(std::move(*value)) : nullptr)
    {
    }

    bool has_value() const noexcept { return m_value != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }
    T& operator*() { return *detached(); }
    T* operator->() { return detached(); }
    const T& value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }

    template<class... Args>
    T& emplace(Args&&... args)
    {
        m_value = std::make_shared<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() noexcept { m_value.reset(); }

    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const OutOfLineOptional& a, const OutOfLineOptional& b)
    {
        if (a.m_value == b.m_value)
            return true;
        return a.m_value && b.m_value && *a.m_value == *b.m_value;
    }
    friend bool operator==(const OutOfLineOptional& a, const T& b) { return a.m_value && *a.m_value == b; }
    friend bool operator==(const OutOfLineOptional& a, std::nullopt_t) { return !a.m_value; }
    friend bool operator==(const OutOfLineOptional& a, const std::optional<T>& b)
    {
        return b ? a == *b : !a.m_value;
    }

private:
    // Copy on write: a change never shows through another copy.
    T* detached()
    {
        if (m_value.use_count() > 1)
            m_value = std::make_shared<T>(*m_value);
        return m_value.get();
    }

    std::shared_ptr<T> m_value;
};

} // namespace zav
