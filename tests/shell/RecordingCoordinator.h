/*
 * Appends a line of text for a recorded call to a list the test owns, so a test can compare both
 * the calls and their order. Queries are answered from public fields the test may change between
 * calls, and the setters keep the callbacks they receive so the test can invoke them itself. Not
 * everything leaves an entry: the state and window queries, systemTrayChanged and three of the
 * four setters add nothing to the list.
 */
#pragma once

#include "app/shell/ShellCoordinator.h"

#include <QStringList>

namespace zav::test {

// Stands in for the coordinator behind the delegate's menus: records what the delegate
// asks of it and answers from a state the test sets.
class RecordingCoordinator final : public ShellCoordinator {
public:
    // The list must outlive this object: the pointer is kept and written through without a null
    // check.
    explicit RecordingCoordinator(QStringList* calls) : m_calls(calls) {}

    ApplicationState currentState = ApplicationState::signedOut(true);
    bool confirmExit = false;
    const QObject* contactList = nullptr;
    const QObject* signInWindow = nullptr;
    QWidget* attentionWindow = nullptr;
    MenuBarListener listener;
    // Empty until the matching setter is called; invoking an empty std::function throws
    // std::bad_function_call.
    std::function<QList<QMenu*>()> menusForWindows;
    std::function<void(const UserNotification&)> showNotificationElsewhere;
    std::function<bool()> hiddenWindowsReachable;

    void start() override { record("start"); }
    void reopen() override { record("reopen"); }
    void showPreferences() override { record("showPreferences"); }
    void showSecurityPreferences() override { record("showSecurityPreferences"); }
    void showNotificationPreferences() override { record("showNotificationPreferences"); }
    void showProfile() override { record("showProfile"); }
    void showSessions() override { record("showSessions"); }
    void showArchive() override { record("showArchive"); }
    void showChangePassword() override { record("showChangePassword"); }
    void showAbout() override { record("showAbout"); }
    void changeActiveUser() override { record("changeActiveUser"); }
    void presentHelpTopics() override { record("presentHelpTopics"); }
    void signOut() override { record("signOut"); }
    void setPresence(PresenceStatus presence) override { record("setPresence " + displayName(presence)); }
    void systemTrayChanged() override {}

    const ApplicationState& state() const override { return currentState; }
    // The null check matters because contactList starts out null: without it, a null object would
    // compare equal and count as the contact list.
    bool isContactListWindow(const QObject* object) const override { return object && object == contactList; }
    bool isSignInWindow(const QObject* object) const override { return object && object == signInWindow; }
    QWidget* windowForAttention() const override { return attentionWindow; }
    // The entry carries the number, so 100123 gives "confirmsExit 100123". It appends directly
    // because record() is not const and cannot be called from here.
    bool confirmsExit(quint64 uin) const override
    {
        m_calls->append("confirmsExit " + QString::number(uin));
        return confirmExit;
    }
    void setOnMenuBarChanged(MenuBarListener newListener) override
    {
        record("setOnMenuBarChanged");
        listener = std::move(newListener);
    }

    void setMenusForWindows(std::function<QList<QMenu*>()> menus) override { menusForWindows = std::move(menus); }
    void setShowNotificationElsewhere(std::function<void(const UserNotification&)> show) override
    {
        showNotificationElsewhere = std::move(show);
    }
    void setHiddenWindowsReachable(std::function<bool()> reachable) override
    {
        hiddenWindowsReachable = std::move(reachable);
    }

private:
    void record(const QString& call) { m_calls->append(call); }

    QStringList* m_calls;
};

} // namespace zav::test
