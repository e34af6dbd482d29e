/*
 * Takes the place of the current alert presenter while it lives and gives each alert the oldest
 * queued answer. Fixed results and functions share one queue, since a fixed result is wrapped in a
 * function that ignores the request. Nested presenters must be destroyed in reverse order, because
 * each puts back the one it replaced.
 */
#include "tests/support/ScriptedAlertPresenter.h"

#include "tests/support/EventLoop.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace zav::test {

ScriptedAlertPresenter::ScriptedAlertPresenter()
    : m_previous(AlertPresenter::setCurrent(this))
{
}

ScriptedAlertPresenter::~ScriptedAlertPresenter()
{
    AlertPresenter::setCurrent(m_previous);
}

void ScriptedAlertPresenter::answer(int result)
{
    m_script.push_back([result](const AlertRequest&) { return result; });
}

void ScriptedAlertPresenter::answerWith(Answer answer)
{
    m_script.push_back(std::move(answer));
}

int ScriptedAlertPresenter::run(const AlertRequest& request, QWidget* parent)
{
    m_recorded.append({request, parent});
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected alert: " << request.messageText.toStdString();
        return 0;
    }
    // Taken off the queue before it runs, so an answer that raises another alert gets the next
    // entry, not itself again.
    Answer next = std::move(m_script.front());
    m_script.pop_front();
    return next(request);
}

ScriptedAlertPresenter::Answer noteFocusedControlThenAnswer(QString& focused, int answer)
{
    // Holds focused by reference: the caller's string must outlive this answer.
    return [&focused, answer](const AlertRequest& request) {
        ModalAlert alert(request);
        alert.show();
        alert.activateWindow();
        const bool active = processEventsUntil([&] { return QApplication::activeWindow() == &alert; });
        EXPECT_TRUE(active) << "the alert never became the active window";
        const QWidget* control = QApplication::focusWidget();
        focused = control && control->window() == &alert ? control->objectName() : QString();
        return answer;
    };
}

} // namespace zav::test
