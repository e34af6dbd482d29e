#pragma once

#include "platform/ui/AlertPresenter.h"
#include "platform/ui/Beep.h"

#include <QList>
#include <QPointer>

#include <deque>
#include <functional>

namespace zav::test {

// Stands in for the real alert while it lives: records every request and answers from its
// script, in order. An answer may be a function that also fills in the accessory view.
// An alert the script did not expect fails the test and answers 0, which is no button.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    using Answer = std::function<int(const AlertRequest&)>;

    struct Recorded {
        AlertRequest request; // its accessory view lives only as long as the caller keeps it
        QPointer<QWidget> parent;
    };

    ScriptedAlertPresenter();
    ~ScriptedAlertPresenter() override;
    ScriptedAlertPresenter(const ScriptedAlertPresenter&) = delete;
    ScriptedAlertPresenter& operator=(const ScriptedAlertPresenter&) = delete;

    void answer(int result);
    void answerWith(Answer answer);

    int run(const AlertRequest& request, QWidget* parent) override;

    const QList<Recorded>& recorded() const { return m_recorded; }
    bool scriptFinished() const { return m_script.empty(); }

private:
    std::deque<Answer> m_script;
    QList<Recorded> m_recorded;
    AlertPresenter* m_previous;
};

// An answer that first shows the real alert for the request, as the user gets it, and notes
// the object name of the control that has the keyboard focus once it is up ("" for none);
// then it answers as given.
ScriptedAlertPresenter::Answer noteFocusedControlThenAnswer(QString& focused, int answer);

// Counts beeps instead of sounding them while it lives.
class BeepCounter {
public:
    BeepCounter() : m_previous(setBeepHook([this] { ++m_count; })) {}
    ~BeepCounter() { setBeepHook(std::move(m_previous)); }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;

    int count() const { return m_count; }

private:
    int m_count = 0;
    BeepHook m_previous;
};

} // namespace zav::test
