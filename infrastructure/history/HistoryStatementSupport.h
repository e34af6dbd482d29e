#pragma once

// Statement support shared by the files that implement HistoryStore; not part of its
// public interface.

#include "infrastructure/history/HistoryStore.h"

#include <sqlite3.h>

#include <utility>

namespace zav {

// A prepared statement, finalized when it goes out of scope on every path.
class HistoryStore::Statement {
public:
    explicit Statement(sqlite3_stmt* handle) : m_handle(handle) {}
    ~Statement() { sqlite3_finalize(m_handle); }
    Statement(Statement&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    sqlite3_stmt* get() const { return m_handle; }

private:
    sqlite3_stmt* m_handle;
};

} // namespace zav
