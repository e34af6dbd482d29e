#include "platform/async/TeardownScope.h"

#include <QTimer>

#include <utility>

namespace zav::async {
namespace {

thread_local TeardownScope* innermostScope = nullptr;

} // namespace

TeardownScope::TeardownScope() : m_outer(innermostScope)
{
    innermostScope = this;
}

TeardownScope::~TeardownScope()
{
    // Still the innermost while the held wake-ups run: what they wake in turn is held here
    // too and runs in this same pass.
    while (!m_held.empty()) {
        std::vector<std::function<void()>> batch = std::exchange(m_held, {});
        for (std::function<void()>& fn : batch) {
            try {
                fn();
            } catch (...) {
                // A wake-up reports its outcome to its own task; nobody is left to tell here.
            }
        }
    }
    innermostScope = m_outer;
}

bool detail::holdWakeupInTeardown(std::function<void()>& fn)
{
    if (innermostScope == nullptr)
        return false;
    innermostScope->m_held.push_back(std::move(fn));
    return true;
}

void wakeLater(std::function<void()> fn)
{
    if (detail::holdWakeupInTeardown(fn))
        return;
    QTimer::singleShot(0, std::move(fn));
}

} // namespace zav::async
