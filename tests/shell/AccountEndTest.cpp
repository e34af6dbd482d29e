#include "app/windows/account/MessageArchiveWindowController.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ColorWell.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/MessageInputTextView.h"
#include "app/windows/signin/LoginWindowController.h"
#include "app/windows/voice/VoiceMessageWindow.h"
#include "infrastructure/accounts/AccountRegistry.h"
#include "infrastructure/auth/AuthRecords.h"
#include "platform/ui/ModalAlert.h"
#include "tests/shell/ServiceCoordinatorFixture.h"
#include "tests/shell/WindowTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/ScriptedFilePanels.h"
#include "tests/support/ScriptedVoiceMedia.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;

pb::Envelope currentSessionRevoked()
{
    pb::Envelope envelope;
    envelope.set_protocol_version(1);
    envelope.mutable_session_revoked_event()->set_session_id("this");
    envelope.mutable_session_revoked_event()->set_current(true);
    return envelope;
}

pb::Envelope authenticationFailed()
{
    return test::SessionServiceDouble::failureEvent(QStringLiteral("authentication_failed"),
                                                    QStringLiteral("Sign in again."));
}

bool isAlert(QWidget& dialog, const QString& message)
{
    const auto* text = dialog.findChild<QLabel*>(QStringLiteral("alertMessageText"));
    return qobject_cast<ModalAlert*>(&dialog) && text && text->text() == message;
}

// The answer to the dialog that changes the active user: Bob, and "Switch".
int switchToBob(const AlertRequest& request)
{
    auto* choice = qobject_cast<QComboBox*>(request.accessoryView);
    choice->setCurrentIndex(choice->findText(QStringLiteral("Bob (%1)").arg(test::bobUIN)));
    return alertFirstButtonReturn;
}

// Ends what the session's end left open, so that a failing case still returns.
void closeEveryDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(window) && window->isVisible())
            window->close();
    }
}

// Alice is signed in to the service double with a message window open on Bob; Bob is
// known to the double too, and can be saved on this computer as a second account.
class AccountEndTest : public test::ServiceCoordinatorTest {
protected:
    void SetUp() override
    {
        service.addAccount(test::bobEmail, test::bobPassword, test::bobUIN, QStringLiteral("Bob"), test::bobToken);
        ServiceCoordinatorTest::SetUp();
    }

    // Does `act` once, as soon as a modal dialog that `matches` is in front. The dialogs run
    // event loops of their own, which keep the polling going.
    void whenModal(std::function<bool(QWidget&)> matches, std::function<void(QWidget&)> act)
    {
        auto* poll = new QTimer(&pollers);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, matches = std::move(matches), act = std::move(act)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !matches(*modal))
                return;
            poll->stop();
            act(*modal);
        });
        poll->start();
    }

    void signInAs(const QString& email, const QString& password)
    {
        const test::CompletionProbe<void> signedIn;
        store().signIn(email, password, signedIn.completion());
        ASSERT_TRUE(signedIn.wait().succeeded());
        ASSERT_TRUE(waitUntilOnline());
        coordinator->renderPendingChanges();
    }

    void signInAliceWithBobsConversation()
    {
        signInAs(test::aliceEmail, test::alicePassword);
        coordinator->openConversation(test::bobUIN);
    }

    // Bob signs in once, so that his account and token are saved; Alice is signed in again.
    void saveBob()
    {
        signInAs(test::bobEmail, test::bobPassword);
        signInAliceWithBobsConversation();
    }

    std::optional<quint64> savedActiveAccount()
    {
        return test::await(AccountRegistry(folder.filePath(QStringLiteral("accounts.json"))).load()).activeUIN;
    }

    QAbstractButton* conversationButton(const char* name) const
    {
        return coordinator->conversation()->window()->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    template<class Window>
    static Window* shownWindow()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<Window*>(window); shown && shown->isVisible())
                return shown;
        }
        return nullptr;
    }

    QObject pollers;
};

struct OpenDialogCase {
    const char* name;
    // Opens the dialog as the user does; returns once it is answered, or at once when it
    // opens later.
    std::function<void()> open;
    std::function<bool(QWidget&)> isTheDialog;
    std::function<pb::Envelope()> sessionEnd;
};

// The session ends while a dialog waits for the user, each running its event loop inside
// the code of the window it sits on: the dialog goes, the windows of the account go once it
// has returned, and the sign-in window shows.
TEST_F(AccountEndTest, ASessionEndedUnderADialogClosesItAndShowsTheSignInWindow)
{
    const auto clickButton = [this](const char* name) {
        return [this, name] { conversationButton(name)->click(); };
    };
    const auto isEditor = [](QWidget& dialog) { return isAlert(dialog, QStringLiteral("Conversation Appearance")); };
    const OpenDialogCase cases[] = {
        {"the appearance editor of the font button", clickButton("appearanceButton"), isEditor, currentSessionRevoked},
        {"the appearance editor of the background button", clickButton("backgroundButton"), isEditor,
         authenticationFailed},
        {"a colour dialog over the editor of the colour button",
         [&] {
             whenModal(isEditor, [](QWidget& editor) { editor.findChild<ColorWell*>()->click(); });
             conversationButton("textColorButton")->click();
         },
         [](QWidget& dialog) { return qobject_cast<QColorDialog*>(&dialog) != nullptr; }, currentSessionRevoked},
        {"the panel that chooses a file to attach",
         [this] {
             conversationButton("attachmentButton")->click();
             coordinator->conversation()->attachmentMenu()->findChild<QAction*>(QStringLiteral("attach-choose"))->trigger();
         },
         [](QWidget& dialog) { return qobject_cast<QFileDialog*>(&dialog) != nullptr; }, currentSessionRevoked},
        {"the panel that saves a downloaded file",
         [this] {
             const QByteArray bytes("the notes");
             transfers.serve(QStringLiteral("att-save"), bytes);
             openAttachment(QStringLiteral("att-save"), bytes, AttachmentKind::file);
         },
         [](QWidget& dialog) { return qobject_cast<QFileDialog*>(&dialog) != nullptr; }, currentSessionRevoked},
        {"the save panel of a voice message's player over the message window",
         [this] {
             transfers.serve(QStringLiteral("att-voice"), QByteArray("voice bytes"));
             openAttachment(QStringLiteral("att-voice"), QByteArray("voice bytes"), AttachmentKind::voice);
             ASSERT_TRUE(test::processEventsUntil([] { return shownWindow<VoiceMessageWindow>() != nullptr; }));
             shownWindow<VoiceMessageWindow>()->findChild<QAbstractButton*>(QStringLiteral("saveButton"))->click();
         },
         [](QWidget& dialog) { return qobject_cast<QFileDialog*>(&dialog) != nullptr; }, currentSessionRevoked},
        {"the report dialog of the message window",
         [this] { coordinator->conversation()->reportUser(); },
         [](QWidget& dialog) { return isAlert(dialog, QStringLiteral("Report User or Message")); },
         currentSessionRevoked},
        {"the contact list's dialog that names a new group",
         [this] { coordinator->contacts().createGroup(); },
         [](QWidget& dialog) { return isAlert(dialog, QStringLiteral("Create Group")); }, currentSessionRevoked},
    };
    test::TemporaryRuntimeFolder runtime;
    test::ScriptedVoiceMedia media;
    for (const OpenDialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!store().state().activeUIN)
            signInAliceWithBobsConversation();
        ASSERT_NE(coordinator->conversation(), nullptr);
        bool acted = false;
        bool closedBySessionEnd = false;
        whenModal(c.isTheDialog, [&](QWidget& dialog) {
            const QPointer<QWidget> shown(&dialog);
            service.session().push(c.sessionEnd());
            // The end rendered too, while the dialog's loop is still on the stack.
            closedBySessionEnd = test::processEventsUntil([&] {
                return !store().state().activeUIN && (!shown || !shown->isVisible()) && !coordinator->conversation();
            });
            if (!closedBySessionEnd)
                closeEveryDialog();
            acted = true;
        });
        c.open();
        ASSERT_TRUE(test::processEventsUntil([&] { return acted; }));
        EXPECT_TRUE(closedBySessionEnd);
        ASSERT_TRUE(test::runPostedEvents());
        coordinator->renderPendingChanges();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(coordinator->conversation(), nullptr);
        EXPECT_EQ(shownWindow<VoiceMessageWindow>(), nullptr);
        ASSERT_NE(coordinator->login(), nullptr);
        EXPECT_TRUE(coordinator->login()->isVisible());
    }
}

struct PanelQuestionCase {
    const char* name;
    // Opens the panel as the user does; returns once it is answered.
    std::function<void()> openPanel;
    // What the user does in the panel that makes it ask its own question.
    std::function<void(QFileDialog&)> provokeQuestion;
    QString question;
    std::function<void()> endAccount;
    std::function<bool()> ended;
};

bool fileHolds(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == contents;
}

// The file panels ask questions of their own ("… already exists. Do you want to replace
// it?", "File not found"), which run inside the panel. When the account ends under such a
// question, the question and its panel close as Cancel would and their answer is dropped:
// nothing of the ended account is left in front of the sign-in window, and its attachment
// never replaces the user's file.
TEST_F(AccountEndTest, AnAccountEndedUnderAQuestionOfAFilePanelClosesBothAndWritesNothing)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString usersFile = QDir(downloads).filePath(QStringLiteral("notes.txt"));
    const QByteArray usersNotes("the user's own notes");
    const QString missingFile = QDir(downloads).filePath(QStringLiteral("no such file.txt"));
    const auto saveDownloadedNotes = [this] {
        const QByteArray bytes("the attachment's notes");
        transfers.serve(QStringLiteral("att-replace"), bytes);
        openAttachment(QStringLiteral("att-replace"), bytes, AttachmentKind::file);
    };
    const auto chooseFileToAttach = [this] {
        conversationButton("attachmentButton")->click();
        coordinator->conversation()->attachmentMenu()->findChild<QAction*>(QStringLiteral("attach-choose"))->trigger();
    };
    // The user takes the name the panel suggests, or types a name, and presses Return.
    const auto saveOverTheUsersFile = [](QFileDialog& panel) {
        QTest::keyClick(panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    };
    const auto openTheMissingFile = [&](QFileDialog& panel) {
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(missingFile);
        QTest::keyClick(name, Qt::Key_Return);
    };
    const auto revoke = [this] { service.session().push(currentSessionRevoked()); };
    const auto signOut = [this] { coordinator->signOut(); };
    const auto signedOut = [this] { return !store().state().activeUIN; };
    test::ScriptedAlertPresenter alerts;
    const PanelQuestionCase cases[] = {
        {"replacing the user's file, then the server revokes the session", saveDownloadedNotes, saveOverTheUsersFile,
         QStringLiteral("already exists"), revoke, signedOut},
        {"replacing the user's file, then Sign Out", saveDownloadedNotes, saveOverTheUsersFile,
         QStringLiteral("already exists"), signOut, signedOut},
        {"opening a file that is not there, then the server revokes the session", chooseFileToAttach,
         openTheMissingFile, QStringLiteral("File not found"), revoke, signedOut},
        {"replacing the user's file, then a switch to another account", saveDownloadedNotes, saveOverTheUsersFile,
         QStringLiteral("already exists"),
         [&] {
             alerts.answerWith(&switchToBob);
             coordinator->changeActiveUser();
         },
         [this] { return store().state().activeUIN == test::bobUIN; }},
    };
    saveBob();
    for (const PanelQuestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (store().state().activeUIN != test::aliceUIN)
            signInAliceWithBobsConversation();
        ASSERT_NE(coordinator->conversation(), nullptr);
        {
            QFile file(usersFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(usersNotes), usersNotes.size());
        }
        bool acted = false;
        bool closedByTheEnd = false;
        whenModal([&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            return box && box->text().contains(c.question);
        },
                  [&](QWidget& dialog) {
                      const QPointer<QMessageBox> question(qobject_cast<QMessageBox*>(&dialog));
                      const QPointer<QWidget> panel(question->parentWidget());
                      c.endAccount();
                      closedByTheEnd = test::processEventsUntil([&] {
                          return c.ended() && (!question || !question->isVisible()) && (!panel || !panel->isVisible());
                      });
                      // Left up, the question gets the answer the user gives it.
                      if (question && question->isVisible())
                          question->button(question->buttons().contains(question->button(QMessageBox::Yes))
                                               ? QMessageBox::Yes
                                               : QMessageBox::Ok)
                              ->click();
                      if (!closedByTheEnd)
                          closeEveryDialog();
                      acted = true;
                  });
        whenModal([](QWidget& dialog) { return qobject_cast<QFileDialog*>(&dialog) != nullptr; },
                  [&](QWidget& panel) { c.provokeQuestion(static_cast<QFileDialog&>(panel)); });
        c.openPanel();
        ASSERT_TRUE(test::processEventsUntil([&] { return acted; }));
        EXPECT_TRUE(closedByTheEnd);
        ASSERT_TRUE(test::processEventsUntil([&] { return c.ended(); }));
        ASSERT_TRUE(test::runPostedEvents());
        coordinator->renderPendingChanges();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(fileHolds(usersFile, usersNotes));
        if (!store().state().activeUIN) {
            ASSERT_NE(coordinator->login(), nullptr);
            EXPECT_TRUE(coordinator->login()->isVisible());
        }
    }
}

// Switching account straight from Alice to Bob: nothing Alice had open or typed is left for
// Bob, least of all her draft to Carol, which a Ctrl+Return would send on Bob's session.
TEST_F(AccountEndTest, ASwitchEndsTheMessageWindowItsDraftsAndTheDialogsOfThePreviousAccount)
{
    saveBob();
    coordinator->openConversation(test::carolUIN);
    coordinator->conversation()->window()->findChild<MessageInputTextView*>()->setPlainText(
        QStringLiteral("Alice's draft to Carol"));
    bool switched = false;
    bool editorClosedBySwitch = false;
    whenModal([](QWidget& dialog) { return isAlert(dialog, QStringLiteral("Conversation Appearance")); },
              [&](QWidget& editor) {
                  const QPointer<QWidget> shown(&editor);
                  test::ScriptedAlertPresenter alerts;
                  alerts.answerWith(&switchToBob);
                  coordinator->changeActiveUser();
                  switched = test::processEventsUntil([&] { return store().state().activeUIN == test::bobUIN; });
                  editorClosedBySwitch = !shown || !shown->isVisible();
                  if (!editorClosedBySwitch)
                      closeEveryDialog();
              });
    conversationButton("appearanceButton")->click();
    ASSERT_TRUE(switched);
    EXPECT_TRUE(editorClosedBySwitch);
    ASSERT_TRUE(waitUntilOnline());
    ASSERT_TRUE(test::runPostedEvents());
    coordinator->renderPendingChanges();

    EXPECT_EQ(coordinator->conversation(), nullptr);
    EXPECT_EQ(shownWindow<ConversationWindow>(), nullptr);
    // Whatever message window the user still had, sending from it.
    if (ConversationWindowController* left = coordinator->conversation()) {
        left->sendAction();
        test::processEventsUntil([&] { return !store().state().conversations.messages(test::carolUIN).isEmpty(); });
    }
    ASSERT_TRUE(test::waitForCommandsSentSoFar(store(), service.session()));
    EXPECT_TRUE(service.session().envelopes(pb::Envelope::kMessageSend).isEmpty());
}

// While a switch runs, a second choice of account would lose to it without a word, and a
// dialog opened meanwhile would close under the user as the switch lands. The program says
// that the switch is under way instead; once it has ended, the dialog is offered again.
TEST_F(AccountEndTest, ChangingTheActiveUserDuringASwitchSaysThatTheSwitchIsUnderWay)
{
    saveBob();
    test::ScriptedAlertPresenter alerts;
    alerts.answerWith(&switchToBob);
    coordinator->changeActiveUser();
    ASSERT_TRUE(test::processEventsUntil([&] { return alerts.scriptFinished(); }));
    ASSERT_EQ(store().state().activeUIN, test::aliceUIN);

    // The user thinks again and chooses Alice, who is still shown and selected.
    alerts.answer(alertFirstButtonReturn);
    coordinator->changeActiveUser();
    ASSERT_TRUE(test::processEventsUntil([&] { return alerts.scriptFinished(); }));
    ASSERT_EQ(alerts.recorded().size(), 2);
    const AlertRequest& told = alerts.recorded()[1].request;
    EXPECT_EQ(told.messageText, QStringLiteral("Switch Under Way"));
    EXPECT_EQ(told.informativeText,
              QStringLiteral("Murvale is still switching to Bob (%1). Once the switch has finished, you can choose "
                             "another account.")
                  .arg(test::bobUIN));
    EXPECT_EQ(told.buttonTitles, QStringList{QStringLiteral("OK")});

    ASSERT_TRUE(test::processEventsUntil([&] { return !coordinator->isSwitchingAccount(); }));
    EXPECT_EQ(store().state().activeUIN, test::bobUIN);
    EXPECT_EQ(savedActiveAccount(), test::bobUIN);
    alerts.answer(alertThirdButtonReturn); // "Cancel"
    coordinator->changeActiveUser();
    ASSERT_TRUE(test::processEventsUntil([&] { return alerts.scriptFinished(); }));
    ASSERT_EQ(alerts.recorded().size(), 3);
    EXPECT_EQ(alerts.recorded()[2].request.messageText, QStringLiteral("Change The Active User"));
}

struct SignInWindowAtTheEndCase {
    const char* name;
    // Where the user leaves the sign-in window for another account, active and moved from
    // the centre, before the account ends.
    std::function<void(LoginWindowController& window)> leave;
    std::function<void()> endAccount;
};

// The sign-in window for another account is the one window of the program that outlives the
// account. Wherever the user left it, the account's end brings it forward as the active
// window, restored if it was minimised and in front of another program's window, without
// moving it; one already in front keeps the keyboard in the field that had it.
TEST_F(AccountEndTest, TheAccountsEndBringsTheSignInWindowForAnotherAccountForward)
{
    const AccountDeletionResult deleted{ApplicationStore::accountDeletedStatus, QStringLiteral("delete-1"), 2};
    service.http().respond("/v2/account/delete", test::ScriptedResponse::json(200, deleted.toJson()));
    // Stands for another program's window, the one the user turned to.
    QWidget otherProgram;
    otherProgram.setWindowTitle(QStringLiteral("Another program"));
    otherProgram.resize(400, 300);
    const auto minimisedFromTheContactList = [this](LoginWindowController& window) {
        window.showMinimized();
        test::activate(*coordinator->contacts().window());
    };
    const auto minimisedInAnotherProgram = [&](LoginWindowController& window) {
        window.showMinimized();
        otherProgram.show();
        test::activate(otherProgram);
    };
    const auto behindAnotherProgram = [&](LoginWindowController&) {
        otherProgram.show();
        test::activate(otherProgram);
    };
    const auto typingThePassword = [](LoginWindowController& window) {
        test::control<QLineEdit>(window, "passwordField").setFocus(Qt::MouseFocusReason);
    };
    const auto signOut = [this] { coordinator->signOut(); };
    const auto revoke = [this] { service.session().push(currentSessionRevoked()); };
    const auto refuse = [this] { service.session().push(authenticationFailed()); };
    const auto deleteAccount = [this] { store().deleteAccount(test::alicePassword, [](StoreResult<void>) {}); };
    const SignInWindowAtTheEndCase cases[] = {
        {"minimised, then Sign Out from the contact list", minimisedFromTheContactList, signOut},
        {"minimised, another program in use, then the server revokes the session", minimisedInAnotherProgram,
         revoke},
        {"behind another program's window, then the server refuses the session", behindAnotherProgram, refuse},
        {"in front with the keyboard in the password field, then Sign Out", typingThePassword, signOut},
        // Last: Alice is gone from the service after it.
        {"behind another program's window, then the account is deleted", behindAnotherProgram, deleteAccount},
    };
    for (const SignInWindowAtTheEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!store().state().activeUIN)
            signInAliceWithBobsConversation();
        coordinator->addAnotherAccount();
        LoginWindowController& window = *coordinator->login();
        test::activate(window);
        window.move(window.pos() + QPoint(40, 30));
        const QPoint moved = window.pos();
        c.leave(window);
        QWidget* const keyboardField = window.focusWidget();
        ASSERT_NE(keyboardField, nullptr);

        c.endAccount();
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return !store().state().activeUIN && coordinator->rendersUpToDate(); }));
        ASSERT_EQ(coordinator->login(), &window);
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
        EXPECT_EQ(window.pos(), moved);
        EXPECT_EQ(QApplication::focusWidget(), keyboardField);
        otherProgram.hide();
    }
}

struct EndedWorkCase {
    const char* name;
    // Starts the work for Alice, then ends her account before the work is done.
    std::function<void(test::ScriptedAlertPresenter&)> startThenEnd;
    // The account has ended as the case means to, and the work with it.
    std::function<bool()> settled;
};

// Work started for an account and finished after it ended, by a sign-out or a switch: its
// result is no longer anybody's. It opens no alert, no panel and fills no window; the
// cancellation a sign-out causes is not a failure either.
TEST_F(AccountEndTest, WorkOfAnAccountThatEndedEndsWithoutAWord)
{
    const auto signedOut = [this] { return !store().state().activeUIN && !savedActiveAccount(); };
    const auto downloading = [this] {
        transfers.setAnswers(false);
        openAttachment(QStringLiteral("att-slow"), QByteArray("never sent"), AttachmentKind::file);
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return !service.session().envelopes(pb::Envelope::kAttachmentFetch).isEmpty(); }));
    };
    const EndedWorkCase cases[] = {
        {"the message archive, then a sign-out",
         [this](test::ScriptedAlertPresenter&) {
             coordinator->showArchive();
             store().signOut();
         },
         signedOut},
        {"a download, then a sign-out",
         [&](test::ScriptedAlertPresenter&) {
             downloading();
             store().signOut();
         },
         signedOut},
        {"a download, then a switch",
         [&](test::ScriptedAlertPresenter&) {
             downloading();
             const test::CompletionProbe<void> switching;
             store().switchAccount(test::bobUIN, switching.completion());
             ASSERT_TRUE(switching.wait().succeeded());
         },
         [this] { return store().state().activeUIN == test::bobUIN; }},
        {"a switch, then a sign-out",
         [this](test::ScriptedAlertPresenter& alerts) {
             alerts.answerWith(&switchToBob);
             coordinator->changeActiveUser();
             ASSERT_TRUE(test::processEventsUntil([&] { return alerts.scriptFinished(); }));
             store().signOut();
         },
         signedOut},
    };
    saveBob();
    // A conversation in Alice's history, for the archive to list.
    service.session().push(test::SessionServiceDouble::messageEvent(QStringLiteral("srv-1"), test::bobUIN,
                                                                    test::aliceUIN, QStringLiteral("hello")));
    ASSERT_TRUE(test::processEventsUntil([&] { return acknowledged(QStringLiteral("srv-1")); }));
    for (const EndedWorkCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (store().state().activeUIN != test::aliceUIN)
            signInAliceWithBobsConversation();
        test::ScriptedAlertPresenter alerts;
        test::ScriptedFilePanels panels;
        c.startThenEnd(alerts);
        const qsizetype answered = alerts.recorded().size();
        ASSERT_TRUE(test::processEventsUntil([&] { return c.settled(); }));
        // Whatever the ended work still had to say would arrive by now.
        test::processEventsFor(300);
        coordinator->renderPendingChanges();

        EXPECT_EQ(alerts.recorded().size(), answered);
        EXPECT_TRUE(panels.openRequests.isEmpty());
        EXPECT_TRUE(panels.saveRequests.isEmpty());
        EXPECT_TRUE(coordinator->archive().entries().isEmpty());
    }
}

} // namespace
} // namespace zav
