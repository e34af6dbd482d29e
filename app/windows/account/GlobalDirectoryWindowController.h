#pragma once

#include "app/store/StoreResult.h"
#include "domain/ApplicationState.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/WindowBase.h"
#include "protocol/codec/ProfileTypes.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zav {

class ClassicOptionButton;
class ClassicSurfaceButton;

// Searches the server's public directory from the Main tab's fields and sends an "add me"
// request to a user found there. Results arrive with a later state, and only while a search
// is under way do new states replace them.
class GlobalDirectoryWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{620, 590};
    static inline const QString initialStatusText = QStringLiteral("Enter search criteria, then click Search.");
    static inline const QStringList tabTitles = {QStringLiteral("Main"), QStringLiteral("More"),
                                                 QStringLiteral("Home"), QStringLiteral("Work"),
                                                 QStringLiteral("Social"), QStringLiteral("About")};

    // Filled by the coordinator.
    std::function<void(DirectoryQuery query, StoreCompletion<void> completion)> onSearch;
    std::function<void(quint64 uin, QString message, StoreCompletion<void> completion)> onAddUser;

    GlobalDirectoryWindowController();

    void update(const ApplicationState& state);
    // Looks one user up by UIN alone, whichever tab is shown.
    void search(quint64 uin);
    // Re-evaluates "User's Details" and "Add User"; call after setting onAddUser.
    void updateButtons();

    void search();
    void newSearch();
    void showDetails();
    void addUser();
    void selectTab(int index);

    // The UIN field's text as a number: empty is 0; a leading plus is accepted, a minus only
    // before zero; anything else, or a number too large, is none.
    static std::optional<quint64> parseUIN(const QString& text);
    // The four lines of a result's details.
    static QString detailsText(const DirectoryResult& result);

private:
    std::optional<DirectoryResult> selectedResult() const;
    // A failure warns; a success informs.
    void showDirectoryAlert(const QString& text, AlertStyle style = AlertStyle::warning);
    void showResults();

    QList<QPushButton*> m_tabButtons;
    QList<QWidget*> m_tabPages;
    QLineEdit* m_uinField;
    QLineEdit* m_nicknameField;
    QLineEdit* m_firstNameField;
    QLineEdit* m_lastNameField;
    QLineEdit* m_emailField;
    ClassicOptionButton* m_onlineOnly;
    QTableView* m_table;
    QLabel* m_statusLabel;
    ClassicSurfaceButton* m_detailsButton;
    ClassicSurfaceButton* m_addButton;
    QList<DirectoryResult> m_results;
    bool m_hasSearched = false;
};

} // namespace zav
