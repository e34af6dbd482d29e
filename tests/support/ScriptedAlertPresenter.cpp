#include "tests/support/ScriptedAlertPresenter.h"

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
    Answer next = std::move(m_script.front());
    m_script.pop_front();
    return next(request);
}

} // namespace zav::test
