#pragma once

#include "app/store/StoreResult.h"
#include "domain/ApplicationState.h"
#include "platform/ui/WindowBase.h"
#include "protocol/codec/ProfileTypes.h"

#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zav {

class ClassicSurfaceButton;

// Edits the signed-in account's public profile on six tabs with one publication setting for
// all of its fields. Unsaved edits survive re-renderings of the document they were made on
// and give way to a new revision; Save hands an edited copy of that document to `onSave`.
// The window shows one account's profile at a time: when another account becomes active it
// starts empty again instead of showing the previous account's details.
class ProfileWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{620, 360};
    static inline const QString windowTitleText = QStringLiteral("My Murvale Details");
    static inline const QStringList tabTitles = {QStringLiteral("Main"), QStringLiteral("More"),
                                                 QStringLiteral("Home"), QStringLiteral("Work"),
                                                 QStringLiteral("Social"), QStringLiteral("About")};

    // Filled by the coordinator.
    std::function<void(StoreCompletion<void> completion)> onReload;
    std::function<void(UserProfileDocument document, ProfileVisibility visibility, StoreCompletion<void> completion)>
        onSave;

    ProfileWindowController();

    void update(const ApplicationState& state, const std::optional<UserProfileDocument>& document);
    // Shows a failure in the status line and in the window's alert.
    void showError(const std::exception_ptr& error);

    void save();
    void reload();
    void selectTab(int index);
    void markDirty();
    void closeWindow();

    const std::optional<UserProfileDocument>& profileDocument() const { return m_profileDocument; }
    bool isDirty() const { return m_dirty; }

    // The publication for a privacy map: its one visibility, or unpublished when the map is
    // empty or mixes visibilities.
    static ProfileVisibility publicationFor(const std::map<ProfileField, ProfileVisibility>& privacy);

private:
    void fill(const UserProfileDocument& document);
    void clear();
    UserProfileDocument editedDocument() const;
    ProfileVisibility selectedVisibility() const;
    void saveCompleted(quint64 account, const UserProfileDocument& sent, const StoreResult<void>& result);
    void showAlert(const QString& informativeText);

    QList<QPushButton*> m_tabButtons;
    QList<QWidget*> m_tabPages;
    QMap<ProfileField, QLineEdit*> m_fields;
    QLineEdit* m_uinField = nullptr;
    QComboBox* m_publication = nullptr;
    QLabel* m_statusLabel = nullptr;
    ClassicSurfaceButton* m_saveButton = nullptr;
    ClassicSurfaceButton* m_reloadButton = nullptr;
    ClassicSurfaceButton* m_closeButton = nullptr;
    std::optional<UserProfileDocument> m_profileDocument;
    std::optional<QString> m_loadedIdentity;
    bool m_dirty = false;
    // The account whose profile the window shows, and a count of account changes that lets
    // a save begun for an earlier account finish without touching the new one's window.
    std::optional<quint64> m_accountUIN;
    quint64 m_account = 0;
};

} // namespace zav
