/*
 * Builds the profile window from two layout tables and carries a profile document from the store
 * to the fields and back. An update decides whether an incoming document may replace what is on
 * screen; filling keeps a copy of it, and saving lays the field texts over that copy before
 * handing it out. The loaded identity and the dirty flag protect unsaved edits, while the account
 * counter lets a late save result be recognised and dropped. Results come back through the main
 * thread's queue, and fresh documents arrive through update() alone.
 */
#include "app/windows/account/ProfileWindowController.h"

#include "app/theme/FormControls.h"
#include "platform/async/MainThread.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/windows/account/AccountWindowParts.h"
#include "app/windows/account/ProfileFieldText.h"
#include "app/windows/account/WindowErrorText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <iterator>
#include <set>

namespace zav {
namespace {

// The height, 213, is also what the constructor passes when it places the labels and fields inside
// a page.
constexpr QRectF profileTabPageFrame{25, 96, 458, 213};

enum class Column { left, right };

// Where one label and its field sit on a page's grid of two columns and four rows.
struct GridPlace {
    // Index into m_tabPages, counted from 0 in the order of tabTitles, whereas `row` below counts
    // from 1.
    int tab;
    const char* label;
    const char* objectName;
    std::optional<ProfileField> field; // none for the read-only UIN
    Column column;
    int row;
    bool wide = false;
};

// The entry without a field supplies m_uinField, which the constructor uses unconditionally, so it
// has to stay. The home fax appears in neither table: it has no edit, and its value passes through
// a save unchanged.
const GridPlace gridPlaces[] = {
    {0, "UIN:", "uinField", std::nullopt, Column::left, 1},
    {0, "Nickname:", "nickname", ProfileField::nickname, Column::left, 2},
    {0, "Last Name:", "lastName", ProfileField::lastName, Column::left, 3},
    {0, "Public E-mail:", "publicEmail", ProfileField::publicEmail, Column::right, 1},
    {0, "First Name:", "firstName", ProfileField::firstName, Column::right, 2},
    {1, "Gender:", "gender", ProfileField::gender, Column::left, 1},
    {1, "Birth Date:", "birthDate", ProfileField::birthDate, Column::left, 2},
    {1, "Languages:", "spokenLanguage", ProfileField::spokenLanguage, Column::right, 1},
    {1, "Homepage:", "homepage", ProfileField::homepage, Column::left, 3, true},
    {2, "Street:", "homeStreetAddress", ProfileField::homeStreetAddress, Column::left, 1, true},
    {2, "City:", "homeCity", ProfileField::homeCity, Column::left, 2},
    {2, "State:", "homeState", ProfileField::homeState, Column::right, 2},
    {2, "ZIP:", "homePostalCode", ProfileField::homePostalCode, Column::left, 3},
    {2, "Country:", "homeCountry", ProfileField::homeCountry, Column::right, 3},
    {2, "Phone:", "homePhone", ProfileField::homePhone, Column::left, 4},
    {2, "Cellular:", "homeCellular", ProfileField::homeCellular, Column::right, 4},
    {3, "Company:", "workCompany", ProfileField::workCompany, Column::left, 1},
    {3, "Department:", "workDivisionDepartment", ProfileField::workDivisionDepartment, Column::right, 1},
    {3, "Position:", "workPosition", ProfileField::workPosition, Column::left, 2},
    {3, "Occupation:", "workOccupation", ProfileField::workOccupation, Column::right, 2},
    {3, "City:", "workCity", ProfileField::workCity, Column::left, 3},
    {3, "Country:", "workCountry", ProfileField::workCountry, Column::right, 3},
    {3, "Homepage:", "workHomepage", ProfileField::workHomepage, Column::left, 4, true},
    {5, "About:", "about", ProfileField::about, Column::left, 1, true},
};

// Must match the position of "Social" in tabTitles. It picks the page for socialPlaces and the one
// tab button that is wider than the rest.
constexpr int socialTab = 4;

// The Social page's grid of five rows, filled left to right.
struct SocialPlace {
    const char* label;
    const char* objectName;
    ProfileField field;
};

// Position follows from the order alone: an even index goes left, an odd one right, and two
// entries share a row. Inserting an entry shifts the ones after it.
const SocialPlace socialPlaces[] = {
    {"LinkedIn:", "socialLinkedIn", ProfileField::socialLinkedIn},
    {"Facebook:", "socialFacebook", ProfileField::socialFacebook},
    {"X (Twitter):", "socialXTwitter", ProfileField::socialXTwitter},
    {"Instagram:", "socialInstagram", ProfileField::socialInstagram},
    {"Telegram:", "socialTelegram", ProfileField::socialTelegram},
    {"Planet:", "socialPlanet", ProfileField::socialPlanet},
    {"WhatsApp:", "socialWhatsApp", ProfileField::socialWhatsApp},
    {"VK:", "socialVK", ProfileField::socialVK},
    {"TikTok:", "socialTikTok", ProfileField::socialTikTok},
    {"Fido:", "socialFido", ProfileField::socialFido},
};

// The order is shared with publicationIndex() and selectedVisibility(), which use the bare numbers
// 0, 1 and 2; change all three together.
const QStringList publicationTitles = {QStringLiteral("Public"), QStringLiteral("Contacts"),
                                       QStringLiteral("Unpublished")};

int publicationIndex(ProfileVisibility visibility)
{
    switch (visibility) {
    case ProfileVisibility::public_: return 0;
    case ProfileVisibility::contacts: return 1;
    case ProfileVisibility::private_: return 2;
    }
    // A value outside the enum is shown as Unpublished, the most restrictive choice.
    return 2;
}

// Names one revision of one account's document: UIN 1234 at revision 7 gives "1234:7". The colon
// keeps 12 and 34 apart from 1 and 234.
QString identity(const UserProfileDocument& document)
{
    return QString::number(document.uin) + QLatin1Char(':') + QString::number(document.revision);
}

} // namespace

// Pages are created before the fields, because both field loops look up their parent in
// m_tabPages. Frames on the panel are placed against the content height and frames on a page
// against the page height, so the two must not be mixed.
ProfileWindowController::ProfileWindowController()
    : WindowBase(contentSize, windowTitleText)
{
    setAccessibleName(windowTitleText);
    allowMinimizing();
    const int height = contentSize.height();
    ClassicPanelView* panel = form::installPanel(*this);
    const int pageHeight = int(profileTabPageFrame.height());

    qreal tabX = 25;
    for (int index = 0; index < tabTitles.size(); ++index) {
        const QString& title = tabTitles[index];
        auto* button = new QPushButton(title, panel);
        button->setObjectName(QStringLiteral("tab") + title);
        button->setFont(ClassicTheme::font());
        button->setCheckable(true);
        const qreal width = index == socialTab ? 63 : 61;
        form::place(button, {tabX, 307, width, 25}, height);
        // Neighbouring tabs overlap by one point, which gives the x positions 25, 85, 145, 205,
        // 265 and, after the wider Social tab, 327.
        tabX += width - 1;
        connect(button, &QAbstractButton::clicked, this, [this, index] { selectTab(index); });
        m_tabButtons.append(button);

        QWidget* page = account::addPage(panel, index == 0 ? QStringLiteral("Profile details")
                                                           : title + QStringLiteral(" Details"),
                                         profileTabPageFrame, height);
        page->setObjectName(QStringLiteral("tabPage") + title);
        m_tabPages.append(page);
    }

    const auto addField = [&](QWidget* page, const QString& label, const char* objectName, QRectF labelFrame,
                              QRectF fieldFrame) {
        form::place(form::addLabel(page, QString(), label), labelFrame, pageHeight);
        // The accessible name is the label without its last character, "Nickname:" becoming
        // "Nickname", so labels in the tables need their closing colon.
        QLineEdit* field = form::addField(page, QLatin1String(objectName), label.chopped(1));
        form::place(field, fieldFrame, pageHeight);
        return field;
    };
    for (const GridPlace& place : gridPlaces) {
        const qreal labelX = place.column == Column::left ? 12 : 220;
        // Rows are 32 points apart: row 1 has its fields at 145 and row 4 at 145 - 96 = 49.
        const qreal fieldY = 145 - 32 * (place.row - 1);
        // A left field ends 4 points before the right column's labels; a wide one has the
        // row to itself.
        const qreal fieldWidth = place.wide ? 336 : place.column == Column::left ? 104 : 116;
        QLineEdit* field = addField(m_tabPages[place.tab], QString::fromUtf8(place.label), place.objectName,
                                    {labelX, fieldY + 3, 100, 18}, {labelX + 100, fieldY, fieldWidth, 23});
        // The UIN edit stays out of m_fields, so it is neither connected to markDirty() nor read
        // back into a document.
        if (place.field)
            m_fields.insert(*place.field, field);
        else
            m_uinField = field;
    }
    for (int k = 0; k < int(std::size(socialPlaces)); ++k) {
        const SocialPlace& place = socialPlaces[k];
        const qreal labelX = k % 2 == 0 ? 12 : 232;
        // Integer division pairs the entries: k = 9, the last, lands in the right column at 145 -
        // 32 * 4 = 17.
        const qreal fieldY = 145 - 32 * (k / 2);
        m_fields.insert(place.field, addField(m_tabPages[socialTab], QString::fromUtf8(place.label), place.objectName,
                                              {labelX, fieldY + 3, 100, 18}, {labelX + 100, fieldY, 116, 23}));
    }
    m_uinField->setReadOnly(true);
    // textEdited reports typing but not setText(), so fill() and clear() can write to the fields
    // without marking the profile as edited.
    for (QLineEdit* field : std::as_const(m_fields))
        connect(field, &QLineEdit::textEdited, this, &ProfileWindowController::markDirty);
    form::place(form::addLabel(m_tabPages[0], QStringLiteral("loginEmailLabel"),
                               QStringLiteral("Login e-mail is private. This optional e-mail belongs to your profile.")),
                {12, 38, 420, 20}, pageHeight);
    selectTab(0);

    m_saveButton = form::addTextButton(panel, QStringLiteral("saveButton"), QStringLiteral("Save"),
                                       QStringLiteral("Save"), false);
    form::place(m_saveButton, {495, 286, 112, 26}, height);
    // There is nothing to save yet; update() enables the button once a document has been filled
    // in.
    m_saveButton->setEnabled(false);
    connect(m_saveButton, &QAbstractButton::clicked, this, &ProfileWindowController::save);
    m_reloadButton = form::addTextButton(panel, QStringLiteral("reloadButton"), QStringLiteral("Reload"),
                                         QStringLiteral("Reload"), false);
    form::place(m_reloadButton, {495, 254, 112, 26}, height);
    connect(m_reloadButton, &QAbstractButton::clicked, this, &ProfileWindowController::reload);

    form::place(form::addLabel(panel, QStringLiteral("publicationLabel"), QStringLiteral("Publication:")),
                {495, 219, 112, 18}, height);
    m_publication = new QComboBox(panel);
    m_publication->setObjectName(QStringLiteral("publication"));
    m_publication->setAccessibleName(QStringLiteral("Publication"));
    m_publication->setFont(ClassicTheme::font());
    m_publication->addItems(publicationTitles);
    form::place(m_publication, {495, 190, 112, 27}, height);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so loading a
    // profile does not count as an edit.
    connect(m_publication, &QComboBox::activated, this, &ProfileWindowController::markDirty);

    QLabel* hint = form::addLabel(panel, QStringLiteral("hintLabel"),
                                  QStringLiteral("Choose who can see\nand search this User\nInfo. Login e-mail is\n"
                                                 "never published."));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form::place(hint, {495, 110, 112, 70}, height);

    m_statusLabel = form::addLabel(panel, QStringLiteral("statusLabel"), QStringLiteral("Profile not loaded."));
    form::place(m_statusLabel, {25, 61, 458, 20}, height);

    m_closeButton = form::addTextButton(panel, QStringLiteral("closeButton"), QStringLiteral("Close"),
                                        QStringLiteral("Close"), false);
    form::place(m_closeButton, {487, 10, 120, 27}, height);
    connect(m_closeButton, &QAbstractButton::clicked, this, &ProfileWindowController::closeWindow);
}

void ProfileWindowController::selectTab(int index)
{
    for (int tab = 0; tab < m_tabButtons.size(); ++tab) {
        // The buttons are checkable and toggle themselves when clicked. Setting the state here
        // keeps the current tab checked when it is clicked again.
        m_tabButtons[tab]->setChecked(tab == index);
        m_tabPages[tab]->setVisible(tab == index);
    }
}

void ProfileWindowController::markDirty()
{
    m_dirty = true;
}

void ProfileWindowController::closeWindow()
{
    close();
}

ProfileVisibility ProfileWindowController::publicationFor(const std::map<ProfileField, ProfileVisibility>& privacy)
{
    std::set<ProfileVisibility> visibilities;
    for (const auto& [field, visibility] : privacy)
        visibilities.insert(visibility);
    // The set folds equal visibilities together: two fields both set to contacts leave one
    // element, hence contacts, while one public and one contacts leave two, hence private_.
    return visibilities.size() == 1 ? *visibilities.begin() : ProfileVisibility::private_;
}

// Safe to call with each new state: it first settles which account the window belongs to, then
// ignores foreign documents, then protects unsaved edits, and fills the fields last. Without an
// active account it changes nothing.
void ProfileWindowController::update(const ApplicationState& state, const std::optional<UserProfileDocument>& document)
{
    if (!state.activeUIN)
        return;
    const quint64 activeUIN = *state.activeUIN;
    // Another account's details never stay on screen for this one.
    if (m_accountUIN != activeUIN) {
        // For the first account there is nothing to empty, so the account counter stays at 0 until
        // a real switch.
        if (m_accountUIN)
            clear();
        m_accountUIN = activeUIN;
    }
    m_uinField->setText(QString::number(activeUIN));

    // A document left over from the previous account counts as none.
    const UserProfileDocument* own = document && document->uin == activeUIN ? &*document : nullptr;
    if (!own) {
        // A profile already on screen stays there with its status when no document comes along;
        // the loading text is for a window that has none.
        if (!m_profileDocument)
            m_statusLabel->setText(QStringLiteral("Loading profile\u2026"));
        return;
    }
    // Edits made on "1234:7" survive another update with revision 7 but are replaced by revision
    // 8. Without edits, the same revision is simply filled in again.
    if (m_dirty && identity(*own) == m_loadedIdentity)
        return;
    fill(*own);
    const QString publication = m_publication->currentIndex() >= 0 ? m_publication->currentText()
                                                                   : publicationTitles[0];
    m_statusLabel->setText(QStringLiteral("Profile loaded. Publication: ") + publication + QLatin1Char('.'));
    // onSave is assigned after construction, so its presence is tested here rather than in the
    // constructor.
    m_saveButton->setEnabled(onSave != nullptr);
}

void ProfileWindowController::fill(const UserProfileDocument& document)
{
    // The copy is the base for later edits. It keeps the parts of the document that have no field
    // in the window.
    m_profileDocument = document;
    m_loadedIdentity = identity(document);
    m_uinField->setText(QString::number(document.uin));
    for (auto field = m_fields.cbegin(); field != m_fields.cend(); ++field)
        field.value()->setText(profileFieldText(document, field.key()));
    m_publication->setCurrentIndex(publicationIndex(publicationFor(document.privacy)));
    // From here on the fields match the stored copy, so the next update may replace them freely.
    m_dirty = false;
}

void ProfileWindowController::clear()
{
    // Outdates saves still under way: they carry the old count, and saveCompleted() drops a result
    // whose count differs.
    ++m_account;
    m_profileDocument.reset();
    // With no identity stored, no incoming document can compare equal to it, so the new account's
    // first one gets filled in.
    m_loadedIdentity.reset();
    m_dirty = false;
    for (QLineEdit* field : std::as_const(m_fields))
        field->clear();
    m_uinField->clear();
    m_publication->setCurrentIndex(0);
    m_saveButton->setEnabled(false);
}

// Requires a loaded document, which save() checks before calling.
UserProfileDocument ProfileWindowController::editedDocument() const
{
    // Starting from the stored copy carries over the UIN, the revision, the privacy map and the
    // home fax, none of which is read from an edit. The chosen publication is not written here;
    // save() passes it separately.
    UserProfileDocument edited = *m_profileDocument;
    for (auto field = m_fields.cbegin(); field != m_fields.cend(); ++field)
        setProfileFieldText(edited, field.key(), field.value()->text().trimmed());
    return edited;
}

ProfileVisibility ProfileWindowController::selectedVisibility() const
{
    switch (m_publication->currentIndex()) {
    case 0: return ProfileVisibility::public_;
    case 1: return ProfileVisibility::contacts;
    // Covers Unpublished at index 2 and also -1, the index of a combo box without a selection, so
    // a missing choice never publishes anything.
    default: return ProfileVisibility::private_;
    }
}

void ProfileWindowController::save()
{
    if (!m_profileDocument) {
        showAlert(QStringLiteral("Reload the profile before saving."));
        return;
    }
    const UserProfileDocument edited = editedDocument();
    const ProfileVisibility visibility = selectedVisibility();
    // Keeps a second click from sending the profile twice while the first save is pending;
    // saveCompleted() enables the button again.
    m_saveButton->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("Saving profile\u2026"));
    if (!onSave)
        return;
    // The completion holds a QPointer, which turns null when the window is destroyed, along with
    // the account count and the document as sent. The window is tested inside the queued function,
    // since it may go away between the completion and its turn on the main thread.
    onSave(edited, visibility,
           [window = QPointer<ProfileWindowController>(this), account = m_account, edited](StoreResult<void> result) {
               runOnMainThreadLater([window, account, edited, result = std::move(result)] {
                   if (window)
                       window->saveCompleted(account, edited, result);
               });
           });
}

void ProfileWindowController::saveCompleted(quint64 account, const UserProfileDocument& sent,
                                            const StoreResult<void>& result)
{
    // A save for the previous account must not bring its document back.
    if (account != m_account)
        return;
    // Done before looking at the result, so that a failed save can be tried again.
    m_saveButton->setEnabled(true);
    if (!result.succeeded()) {
        showError(result.error());
        return;
    }
    // With the flag cleared, the reloaded document may replace the fields even if it has the same
    // identity as the loaded one.
    m_dirty = false;
    m_profileDocument = sent;
    m_statusLabel->setText(QStringLiteral("Profile update sent. Reloading\u2026"));
    if (onReload)
        onReload([](StoreResult<void>) {});
}

void ProfileWindowController::reload()
{
    // Reloading gives up unsaved edits: a set flag would make update() skip a document whose
    // revision has not changed.
    m_dirty = false;
    m_statusLabel->setText(QStringLiteral("Loading profile\u2026"));
    if (!onReload)
        return;
    // Success needs no handling here, because the document reaches the fields through update(),
    // which also replaces the loading text.
    onReload([window = QPointer<ProfileWindowController>(this)](StoreResult<void> result) {
        runOnMainThreadLater([window, result = std::move(result)] {
            if (window && !result.succeeded())
                window->showError(result.error());
        });
    });
}

void ProfileWindowController::showError(const std::exception_ptr& error)
{
    const QString text = windowErrorText(error);
    m_statusLabel->setText(text);
    showAlert(text);
}

void ProfileWindowController::showAlert(const QString& informativeText)
{
    account::showMessage(this, windowTitleText, informativeText);
}

} // namespace zav

#include "moc_ProfileWindowController.cpp"
