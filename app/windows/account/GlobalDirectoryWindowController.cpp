/*
 * Runs the directory search window: a tabbed form on top, a result table below and actions on the
 * selected result. search() turns the main tab's fields into a DirectoryQuery and hands it to
 * onSearch, whose completion reports failure alone. The found users arrive separately through
 * update(), which ignores the state until m_hasSearched is set. m_results and the table are filled
 * in the same order, so a row number indexes m_results. Adding a user asks for a message first and
 * then goes out through onAddUser, and completions reach the window through a QPointer on the main
 * thread.
 */
#include "app/windows/account/GlobalDirectoryWindowController.h"

#include "app/theme/FormControls.h"
#include "platform/async/MainThread.h"
#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/account/AccountWindowParts.h"
#include "app/windows/account/TextTableModel.h"
#include "app/windows/account/WindowErrorText.h"
#include "platform/ui/AlertPresenter.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <memory>

namespace zav {
namespace {

const QString alertTitle = QStringLiteral("Global Directory");
const QString notSearchableTip = QStringLiteral("This public profile field is not searchable in the current protocol version");
// The page's top edge is at 296 + 244 = 540, while the tab buttons start at 538, so the tabs
// overlap the page by two points.
constexpr QRectF tabPageFrame{25, 296, 458, 244};

// Labels for the tabs whose fields are not searchable, in reading order for a two-column grid.
// They must end in a colon, because the constructor cuts the last character to get the accessible
// name. The tab strings have to match the titles in tabTitles; an unmatched title falls through to
// the single "About:" label.
QStringList placeholderLabels(const QString& tab)
{
    if (tab == QStringLiteral("More"))
        return {QStringLiteral("Gender:"), QStringLiteral("Age:"), QStringLiteral("Birth Date:"),
                QStringLiteral("Spoken Languages:"), QStringLiteral("Homepage:")};
    if (tab == QStringLiteral("Home"))
        return {QStringLiteral("Street:"), QStringLiteral("City:"), QStringLiteral("State:"), QStringLiteral("ZIP:"),
                QStringLiteral("Country:")};
    if (tab == QStringLiteral("Work"))
        return {QStringLiteral("Company:"), QStringLiteral("Department:"), QStringLiteral("Position:"),
                QStringLiteral("Occupation:"), QStringLiteral("Homepage:")};
    if (tab == QStringLiteral("Social"))
        return {QStringLiteral("LinkedIn:"), QStringLiteral("Facebook:"), QStringLiteral("X (Twitter):"),
                QStringLiteral("Instagram:"), QStringLiteral("Telegram:"), QStringLiteral("Planet:"),
                QStringLiteral("WhatsApp:"), QStringLiteral("VK:"), QStringLiteral("TikTok:"), QStringLiteral("Fido:")};
    return {QStringLiteral("About:")};
}

// Gives alerts a non-empty name: a result without a nickname is shown by its UIN.
QString resultTitle(const DirectoryResult& result)
{
    return result.nickname.isEmpty() ? QString::number(result.uin) : result.nickname;
}

} // namespace

GlobalDirectoryWindowController::GlobalDirectoryWindowController()
    : WindowBase(contentSize, QStringLiteral("Murvale Global Directory Search Engine"))
{
    setAccessibleName(QStringLiteral("Global Directory"));
    allowMinimizing();
    const int height = contentSize.height();
    ClassicPanelView* panel = form::installPanel(*this);
    const int pageHeight = int(tabPageFrame.height());

    qreal tabX = 25;
    for (int index = 0; index < tabTitles.size(); ++index) {
        const QString& title = tabTitles[index];
        auto* button = new QPushButton(title, panel);
        button->setObjectName(QStringLiteral("tab") + title);
        button->setAccessibleName(title + QStringLiteral(" search tab"));
        button->setFont(ClassicTheme::font());
        button->setCheckable(true);
        const qreal width = title == QStringLiteral("Social") ? 63 : 61;
        form::place(button, {tabX, 538, width, 25}, height);
        // Advancing by one less than the width lets neighbouring tabs share a border: the first
        // covers 25 to 86 and the second starts at 85.
        tabX += width - 1;
        // The index is captured by value, since the loop variable is gone by the time the tab is
        // clicked.
        connect(button, &QAbstractButton::clicked, this, [this, index] { selectTab(index); });
        m_tabButtons.append(button);

        const QString pageTitle = index == 0 ? QStringLiteral("Search by any of the following parameters")
                                  : title == QStringLiteral("Social") ? title
                                                                      : title + QStringLiteral(" Details");
        QWidget* page = account::addPage(panel, pageTitle, tabPageFrame, height);
        page->setObjectName(QStringLiteral("tabPage") + title);
        m_tabPages.append(page);
        // The first page gets its working fields further down, after the loop.
        if (index == 0)
            continue;
        // The labels here are longer than the main page's ("Spoken Languages:"): they take
        // 100 points and their fields start 4 points after them, ending where they always did.
        const QStringList labels = placeholderLabels(title);
        // Even positions go left and odd ones right, a row lower after each pair. For k = 3 that
        // is x 232 and y 152 - 32 = 120; the ten Social labels end at y 24, still inside the page.
        for (int k = 0; k < labels.size(); ++k) {
            const qreal x = k % 2 == 0 ? 12 : 232;
            const qreal y = 152 - 32 * (k / 2);
            form::place(form::addLabel(page, QString(), labels[k]), {x, y + 3, 100, 18}, pageHeight);
            QLineEdit* field = form::addField(page, QString(), labels[k].chopped(1));
            // These fields are not kept in members and search() does not read them, so they stay
            // disabled, with a tooltip giving the reason.
            field->setEnabled(false);
            field->setToolTip(notSearchableTip);
            form::place(field, {x + 104, y, 112, 23}, pageHeight);
        }
    }

    // The main page's right column starts at x 220, closer than on the other pages: its
    // left fields end 4 points before it, as theirs do.
    QWidget* main = m_tabPages[0];
    // The x position also selects the field width: a left field ends at 12 + 100 + 104 = 216, a
    // right one at 220 + 100 + 116 = 436.
    const auto addSearchField = [&](const char* name, const QString& label, qreal x, qreal y) {
        form::place(form::addLabel(main, QString(), label), {x, y + 3, 92, 18}, pageHeight);
        QLineEdit* field = form::addField(main, QLatin1String(name), label.chopped(1));
        form::place(field, {x + 100, y, qreal(x < 220 ? 104 : 116), 23}, pageHeight);
        return field;
    };
    m_uinField = addSearchField("uinField", QStringLiteral("UIN:"), 12, 152);
    m_nicknameField = addSearchField("nicknameField", QStringLiteral("Nickname:"), 12, 120);
    m_lastNameField = addSearchField("lastNameField", QStringLiteral("Last Name:"), 12, 88);
    m_emailField = addSearchField("emailField", QStringLiteral("Public E-mail:"), 220, 152);
    m_firstNameField = addSearchField("firstNameField", QStringLiteral("First Name:"), 220, 120);
    form::place(form::addLabel(main, QStringLiteral("mainHintLabel"),
                               QStringLiteral("Use the UIN to find a friend. Login e-mail is private.")),
                {12, 47, 420, 20}, pageHeight);
    // The pages share one frame, so all but one must be hidden. This has to follow the loop,
    // because selectTab() walks both the buttons and the pages.
    selectTab(0);

    auto* searchButton = form::addTextButton(panel, QStringLiteral("searchButton"), QStringLiteral("Search"),
                                             QStringLiteral("Search"), false);
    form::place(searchButton, {495, 518, 112, 26}, height);
    // search() is overloaded, so the empty qOverload picks the version without arguments, which
    // reads the form.
    connect(searchButton, &QAbstractButton::clicked, this, qOverload<>(&GlobalDirectoryWindowController::search));
    auto* newSearchButton = form::addTextButton(panel, QStringLiteral("newSearchButton"),
                                                QStringLiteral("New Search"), QStringLiteral("New Search"), false);
    form::place(newSearchButton, {495, 486, 112, 26}, height);
    connect(newSearchButton, &QAbstractButton::clicked, this, &GlobalDirectoryWindowController::newSearch);
    m_onlineOnly = new ClassicOptionButton(QStringLiteral("Online Only"), ClassicOptionButton::OptionStyle::checkbox,
                                           panel);
    m_onlineOnly->setObjectName(QStringLiteral("onlineOnly"));
    form::place(m_onlineOnly, {495, 447, 112, 22}, height);
    QLabel* hint = form::addLabel(panel, QStringLiteral("hintLabel"),
                                  QStringLiteral("Search public profile\nfields. Login email is\nprivate. Use Invite by\ne-mail instead."));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form::place(hint, {495, 365, 112, 70}, height);

    const QRectF resultsFrame{13, 48, 594, 236};
    QWidget* results = account::addPage(panel, QStringLiteral("Search Results"), resultsFrame, height);
    results->setObjectName(QStringLiteral("resultsPage"));
    const int resultsHeight = int(resultsFrame.height());
    m_table = account::addTable(results, QStringLiteral("resultTable"), QStringLiteral("Global Directory search results"),
                                {{QStringLiteral("Nick Name"), 130},
                                 {QStringLiteral("First Name"), 100},
                                 {QStringLiteral("Last Name"), 100},
                                 {QStringLiteral("UIN"), 72},
                                 {QStringLiteral("Public E-mail"), 166}},
                                {13, 33, 568, 176}, resultsHeight);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setTextElideMode(Qt::ElideRight);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GlobalDirectoryWindowController::updateButtons);
    // The index in the signal is dropped and addUser() asks for the selection again. This path
    // does not pass through the Add User button, so its disabled state does not stop it, and
    // addUser() makes its own checks.
    connect(m_table, &QAbstractItemView::doubleClicked, this, &GlobalDirectoryWindowController::addUser);
    m_statusLabel = form::addLabel(results, QStringLiteral("statusLabel"), initialStatusText);
    form::place(m_statusLabel, {13, 8, 568, 18}, resultsHeight);

    m_detailsButton = form::addTextButton(panel, QStringLiteral("detailsButton"), QStringLiteral("User's Details"),
                                          QStringLiteral("User's Details"), false);
    form::place(m_detailsButton, {13, 10, 118, 27}, height);
    connect(m_detailsButton, &QAbstractButton::clicked, this, &GlobalDirectoryWindowController::showDetails);
    auto* inviteButton = form::addTextButton(panel, QStringLiteral("inviteButton"), QStringLiteral("Invite by e-mail\u2026"),
                                             QStringLiteral("Invite by e-mail\u2026"), false);
    inviteButton->setEnabled(false);
    inviteButton->setToolTip(QStringLiteral("Email invitations are not available in this version"));
    form::place(inviteButton, {142, 10, 213, 27}, height);
    m_addButton = form::addTextButton(panel, QStringLiteral("addButton"), QStringLiteral("Add User"),
                                      QStringLiteral("Add User"), false);
    form::place(m_addButton, {366, 10, 110, 27}, height);
    connect(m_addButton, &QAbstractButton::clicked, this, &GlobalDirectoryWindowController::addUser);
    auto* closeButton = form::addTextButton(panel, QStringLiteral("closeButton"), QStringLiteral("Close"),
                                            QStringLiteral("Close"), false);
    form::place(closeButton, {487, 10, 120, 27}, height);
    connect(closeButton, &QAbstractButton::clicked, this, &QWidget::close);

    // Disables both result buttons, as nothing is selected yet. A handler assigned to onAddUser
    // later takes effect on the Add User button at the next updateButtons() call.
    updateButtons();
}

// The tab buttons are checkable but not exclusive, so clicking the current tab would uncheck it.
// Setting the state of each button here checks it again and clears the others.
void GlobalDirectoryWindowController::selectTab(int index)
{
    for (int tab = 0; tab < m_tabButtons.size(); ++tab) {
        m_tabButtons[tab]->setChecked(tab == index);
        m_tabPages[tab]->setVisible(tab == index);
    }
}

// Reads a UIN with surrounding spaces and one optional sign. Empty text gives 0, the same value as
// a typed "0", and is not an error. " +0042 " gives 42 and "-0" gives 0, while "-5", "12a", a lone
// "+" and a number beyond 64 bits give no value.
std::optional<quint64> GlobalDirectoryWindowController::parseUIN(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.isEmpty())
        return 0;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+'))) {
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1Char('-'))) {
        negative = true;
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Tested by hand because toULongLong() accepts a sign of its own: without this loop "++5"
    // would pass after the first plus was removed.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok);
    // The conversion fails on overflow, and a minus is tolerated just in front of zero, since the
    // result is unsigned.
    if (!ok || (negative && value != 0))
        return std::nullopt;
    return value;
}

// Searches for one UIN as if the user had typed it. The other criteria are cleared first, because
// leftovers from an earlier search would otherwise narrow this one.
void GlobalDirectoryWindowController::search(quint64 uin)
{
    m_uinField->setText(QString::number(uin));
    for (QLineEdit* field : {m_nicknameField, m_firstNameField, m_lastNameField, m_emailField})
        field->clear();
    m_onlineOnly->setChecked(false);
    search();
}

void GlobalDirectoryWindowController::search()
{
    // Parsed before anything is changed, so a bad UIN leaves the previous results and status on
    // screen.
    const std::optional<quint64> uin = parseUIN(m_uinField->text());
    if (!uin) {
        showDirectoryAlert(QStringLiteral("UIN must contain digits only."));
        return;
    }
    const DirectoryQuery query(*uin, m_nicknameField->text().trimmed(), m_firstNameField->text().trimmed(),
                               m_lastNameField->text().trimmed(), m_emailField->text().trimmed(), QString(), 50,
                               m_onlineOnly->isChecked());
    // Set before onSearch is called, so results that arrive during the call already pass the check
    // in update().
    m_hasSearched = true;
    // The old results go before the new search starts; otherwise the user could still open or add
    // someone from the previous list while waiting.
    m_results.clear();
    showResults();
    m_statusLabel->setText(QStringLiteral("Searching\u2026"));
    updateButtons();
    if (!onSearch) {
        showDirectoryAlert(QStringLiteral("Directory search is unavailable."));
        return;
    }
    onSearch(query, [window = QPointer<GlobalDirectoryWindowController>(this)](StoreResult<void> result) {
        runOnMainThreadLater([window, result = std::move(result)] {
            // Success needs no action here: the status line and the rows change when update()
            // delivers the state.
            if (!window || result.succeeded())
                return;
            // The status line keeps the error readable after the alert has been dismissed.
            const QString text = windowErrorText(result.error());
            window->m_statusLabel->setText(text);
            window->showDirectoryAlert(text);
        });
    });
}

void GlobalDirectoryWindowController::update(const ApplicationState& state)
{
    // Before the first search, and again after New Search, the results held in the state are not
    // shown, so they cannot fill a form the user has just cleared.
    if (!m_hasSearched)
        return;
    m_results = state.directoryResults;
    showResults();
    m_statusLabel->setText(m_results.isEmpty()
                               ? QStringLiteral("No users found.")
                               : QStringLiteral("Found %1 User(s). Double click on a user in order to add him/her.")
                                     .arg(m_results.size()));
    // The same row may stay selected without a selection signal, so the buttons are re-evaluated
    // explicitly.
    updateButtons();
}

void GlobalDirectoryWindowController::showResults()
{
    QList<TextTableModel::Row> rows;
    // The cell order must match the columns given to addTable() in the constructor. The UIN is the
    // row key, which lets a selection survive a reordered result list.
    for (const DirectoryResult& result : m_results)
        rows.append({{result.nickname, result.firstName, result.lastName, QString::number(result.uin),
                      result.publicEmail},
                     false,
                     QString::number(result.uin)});
    account::replaceRows(*m_table, rows);
}

void GlobalDirectoryWindowController::newSearch()
{
    for (QLineEdit* field : {m_uinField, m_nicknameField, m_firstNameField, m_lastNameField, m_emailField})
        field->clear();
    m_onlineOnly->setChecked(false);
    // Without this, the next state update would bring the cleared results back.
    m_hasSearched = false;
    m_results.clear();
    showResults();
    m_statusLabel->setText(initialStatusText);
    updateButtons();
    m_uinField->setFocus(Qt::OtherFocusReason);
}

// User's Details depends on the selection alone, because its text comes from the result already
// held. Add User also needs a handler to send the request.
void GlobalDirectoryWindowController::updateButtons()
{
    const bool selected = selectedResult().has_value();
    m_addButton->setEnabled(selected && onAddUser != nullptr);
    m_detailsButton->setEnabled(selected);
}

// Hands out a copy, so a result stays valid while an alert is open even if update() replaces the
// list. A row of -1 or one beyond the list counts as no selection.
std::optional<DirectoryResult> GlobalDirectoryWindowController::selectedResult() const
{
    const int row = account::selectedRow(*m_table);
    if (row < 0 || row >= m_results.size())
        return std::nullopt;
    return m_results[row];
}

QString GlobalDirectoryWindowController::detailsText(const DirectoryResult& result)
{
    QStringList names;
    // Collecting the non-empty parts before joining avoids a stray space: a first name "Ann"
    // without a last name gives "Ann", and two empty parts give "Not published".
    for (const QString& name : {result.firstName, result.lastName}) {
        if (!name.isEmpty())
            names.append(name);
    }
    const QString notPublished = QStringLiteral("Not published");
    // Visibility is tested first, so a hidden presence reads "Not shared" whatever value it
    // carries. A visible presence without a value is shown as offline.
    const QString status = !result.presenceVisible ? QStringLiteral("Not shared")
                                                   : displayName(result.presence.value_or(PresenceStatus::offline));
    return QStringLiteral("UIN: ") + QString::number(result.uin) + QStringLiteral("\nName: ") +
           (names.isEmpty() ? notPublished : names.join(QLatin1Char(' '))) + QStringLiteral("\nPublic E-mail: ") +
           (result.publicEmail.isEmpty() ? notPublished : result.publicEmail) + QStringLiteral("\nStatus: ") + status;
}

void GlobalDirectoryWindowController::showDetails()
{
    const std::optional<DirectoryResult> result = selectedResult();
    if (!result)
        return;
    AlertRequest request;
    request.messageText = resultTitle(*result);
    request.informativeText = detailsText(*result);
    request.buttonTitles = {QStringLiteral("OK")};
    request.style = AlertStyle::informational;
    runAlert(request, this);
}

void GlobalDirectoryWindowController::addUser()
{
    // Taken before the question, so the request goes to the user named in it even if the results
    // change meanwhile.
    const std::optional<DirectoryResult> result = selectedResult();
    if (!result)
        return;
    // Owned by this function and lent to the alert as a plain pointer. It has to outlive the
    // alert, because its text is read after the alert has returned.
    auto message = std::make_unique<QLineEdit>(QStringLiteral("Please add me to your contact list."));
    message->setObjectName(QStringLiteral("requestMessageField"));
    message->setFont(ClassicTheme::font());
    message->setFixedSize(380, 24);
    ClassicTheme::styleTextField(message.get());

    AlertRequest request;
    request.messageText = QStringLiteral("Add ") + resultTitle(*result) + QStringLiteral("?");
    request.informativeText =
        QStringLiteral("An authorization request will be sent to UIN ") + QString::number(result->uin) + QStringLiteral(".");
    request.accessoryView = message.get();
    request.buttonTitles = {QStringLiteral("Send Request"), QStringLiteral("Cancel")};
    request.style = AlertStyle::question;
    // An answer other than the first button, such as Cancel, ends here with nothing sent.
    if (runAlert(request, this) != alertFirstButtonReturn)
        return;
    // Disabled while the request is on its way, against a repeated click; the completion restores
    // it through updateButtons().
    m_addButton->setEnabled(false);
    if (!onAddUser)
        return;
    onAddUser(result->uin, message->text(), [window = QPointer<GlobalDirectoryWindowController>(this)](StoreResult<void> outcome) {
        runOnMainThreadLater([window, outcome = std::move(outcome)] {
            if (!window)
                return;
            // Comes before the alerts and for both outcomes, so the button is already restored
            // while the message is shown. It is recomputed from the selection of that moment,
            // which may differ from the one the request was sent for.
            window->updateButtons();
            if (outcome.succeeded())
                window->showDirectoryAlert(QStringLiteral("Authorization request sent."), AlertStyle::informational);
            else
                window->showDirectoryAlert(windowErrorText(outcome.error()), AlertStyle::warning);
        });
    });
}

// Shared by the search and add paths, so that their messages carry the same title and a single OK
// button; the style alone tells success from failure.
void GlobalDirectoryWindowController::showDirectoryAlert(const QString& text, AlertStyle style)
{
    AlertRequest request;
    request.messageText = alertTitle;
    request.informativeText = text;
    request.buttonTitles = {QStringLiteral("OK")};
    request.style = style;
    runAlert(request, this);
}

} // namespace zav

#include "moc_GlobalDirectoryWindowController.cpp"
