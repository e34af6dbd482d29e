#pragma once

// Statement support shared by the files that implement HistoryStore; not part of its
// public interface.

#include "infrastructure/history/HistoryStore.h"

#include <sqlite3.h>

#include <utility>

namespace zav {

// A use of one of the connection's cached statements: reset when it goes out of scope on
// every path, so that it holds no read lock and is ready for the next use.
class HistoryStore::Statement {
public:
    explicit Statement(sqlite3_stmt* handle) : m_handle(handle) {}
    ~Statement()
    {
        if (m_handle != nullptr)
            sqlite3_reset(m_handle);
    }
    Statement(Statement&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    sqlite3_stmt* get() const { return m_handle; }

private:
    sqlite3_stmt* m_handle;
};

} // namespace zav
