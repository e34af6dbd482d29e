/*
 * Drives a ProfileWindowController through its inputs: update() with a state and an optional
 * document, its widgets, and the completions it hands out. The fixture's handlers store those
 * completions instead of answering them, so a test decides when and with what result a request
 * ends. The save and reload tests load a profile with show(), edit or click, answer a stored
 * completion, call test::deliverCompletions() and then read fields, status line and recorded
 * alerts. The recurring question is which text wins: what the user typed, a document that arrives,
 * or an empty form after a change of account.
 */
#include "app/store/StoreErrors.h"
#include "app/windows/account/ProfileWindowController.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "tests/accountwindows/AccountWindowTestSupport.h"

#include <QComboBox>
#include <QPushButton>

#include <vector>

namespace zav {
namespace {

using test::control;

// Two neighbouring accounts. Their numbers end up in the nickname made by profile(), so "Nick
// 100000" and "Nick 100001" show whose document filled the window.
constexpr quint64 ownerUIN = 100000;
constexpr quint64 otherUIN = 100001;

// Equal arguments give equal documents, and the save test relies on that when it rebuilds the
// expected document instead of keeping the loaded one.
UserProfileDocument profile(quint64 uin, quint64 revision)
{
    UserProfileDocument document;
    document.uin = uin;
    document.revision = revision;
    document.ownProfile = true;
    document.nickname = QStringLiteral("Nick %1").arg(uin);
    document.firstName = QStringLiteral("Ann");
    document.homeCity = QStringLiteral("Springfield");
    // The window has no input for this value, so it can reach a saved document only by being
    // carried over from the loaded one.
    document.homeFax = QStringLiteral("+1 555 0100");
    // Two entries, so that the joined text "en, de" in the field shows both the separator and the
    // order.
    document.spokenLanguageIDs = {QStringLiteral("en"), QStringLiteral("de")};
    document.socialFido = QStringLiteral("2:5020/1");
    // Both entries agree on contacts, which is why a freshly loaded profile shows the publication
    // "Contacts". A differing second entry would turn that into "Unpublished".
    document.privacy = {{ProfileField::nickname, ProfileVisibility::contacts},
                        {ProfileField::homeCity, ProfileVisibility::contacts}};
    return document;
}

// The active UIN is what the window compares a document with; a default ApplicationState serves as
// the signed-out one.
ApplicationState signedInAs(quint64 uin)
{
    ApplicationState state;
    state.activeUIN = uin;
    state.displayName = QStringLiteral("Me");
    return state;
}

// The arguments of one onSave call. The completion stays unanswered until a test calls it, which
// keeps the window in its saving state for as long as the test needs.
struct SaveCall {
    UserProfileDocument document;
    ProfileVisibility visibility;
    StoreCompletion<void> completion;
};

class ProfileWindowTest : public testing::Test {
protected:
    // Both handlers only append to the vectors, so a request never finishes by itself and several
    // may be outstanding at once, in the order they were made.
    ProfileWindowTest()
    {
        window.onReload = [this](StoreCompletion<void> completion) { reloads.push_back(std::move(completion)); };
        window.onSave = [this](UserProfileDocument document, ProfileVisibility visibility,
                               StoreCompletion<void> completion) {
            saves.push_back({std::move(document), visibility, std::move(completion)});
        };
    }

    // Passing std::nullopt plays the state in which the account is signed in but its profile has
    // not arrived.
    void show(quint64 uin, const std::optional<UserProfileDocument>& document)
    {
        window.update(signedInAs(uin), document);
    }

    QLineEdit& field(const char* name) { return control<QLineEdit>(window, name); }
    QLabel& status() { return control<QLabel>(window, "statusLabel"); }
    QComboBox& publication() { return control<QComboBox>(window, "publication"); }
    QAbstractButton& saveButton() { return control<QAbstractButton>(window, "saveButton"); }

    // As the user types: the field reports the edit as its own.
    void edit(const char* name, const QString& text)
    {
        // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand below. A
        // test that calls setText alone changes the text without marking the window dirty, and
        // some tests use exactly that.
        QLineEdit& target = field(name);
        target.setText(text);
        emit target.textEdited(text);
    }

    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, hence the
    // explicit signal. Index 0 is Public, 1 Contacts and 2 Unpublished.
    void choosePublication(int index)
    {
        publication().setCurrentIndex(index);
        emit publication().activated(index);
    }

    // Declared before the window, so it is built first and destroyed last; an alert raised during
    // the window's life finds the presenter in place.
    test::ScriptedAlertPresenter alerts;
    ProfileWindowController window;
    std::vector<StoreCompletion<void>> reloads;
    std::vector<SaveCall> saves;
};

TEST_F(ProfileWindowTest, HasItsSizeFramesAndTexts)
{
    // The height of the window, handed to topLeftFrame for the widgets placed directly in it.
    // Fields inside a tab page use the height of that page instead.
    const int h = 360;
    EXPECT_EQ(window.size(), QSize(620, 360));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("My Murvale Details"));
    // Nothing has been passed to update() yet, so this is the state right after construction, and
    // without a profile there is nothing to save.
    EXPECT_EQ(status().text(), QStringLiteral("Profile not loaded."));
    EXPECT_FALSE(saveButton().isEnabled());
    EXPECT_EQ(control(window, "reloadButton").geometry(), test::topLeftFrame(495, 254, 112, 26, h));
    EXPECT_EQ(saveButton().geometry(), test::topLeftFrame(495, 286, 112, 26, h));
    EXPECT_EQ(control(window, "publicationLabel").geometry(), test::topLeftFrame(495, 219, 112, 18, h));
    EXPECT_EQ(publication().geometry(), test::topLeftFrame(495, 190, 112, 27, h));
    EXPECT_EQ(control(window, "hintLabel").geometry(), test::topLeftFrame(495, 110, 112, 70, h));
    EXPECT_EQ(status().geometry(), test::topLeftFrame(25, 61, 458, 20, h));
    EXPECT_EQ(control(window, "closeButton").geometry(), test::topLeftFrame(487, 10, 120, 27, h));
    EXPECT_EQ(control<QLabel>(window, "hintLabel").text(),
              QStringLiteral("Choose who can see\nand search this User\nInfo. Login e-mail is\nnever published."));
    // The order matters beyond the texts: choosePublication() and the save test address the
    // entries by index.
    QStringList items;
    for (int index = 0; index < publication().count(); ++index)
        items.append(publication().itemText(index));
    EXPECT_EQ(items, (QStringList{QStringLiteral("Public"), QStringLiteral("Contacts"), QStringLiteral("Unpublished")}));

    // The title doubles as the suffix of two object names, "tabMain" for the button and
    // "tabPageMain" for its page. Neighbouring buttons overlap by one pixel: Main covers 25 to 85
    // and More starts at 85.
    const struct {
        const char* title;
        int x, width;
        const char* pageTitle;
    } tabs[] = {{"Main", 25, 61, "Profile details"}, {"More", 85, 61, "More Details"},
                {"Home", 145, 61, "Home Details"},   {"Work", 205, 61, "Work Details"},
                {"Social", 265, 63, "Social Details"}, {"About", 327, 61, "About Details"}};
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.title);
        // Kept in a variable because constData() points into the array, which has to live as long
        // as the pointer is used.
        const QByteArray name = QByteArray("tab") + tab.title;
        EXPECT_EQ(control(window, name.constData()).geometry(), test::topLeftFrame(tab.x, 307, tab.width, 25, h));
        auto& page = control<ClassicSettingsPageView>(window, (QByteArray("tabPage") + tab.title).constData());
        EXPECT_EQ(page.geometry(), test::topLeftFrame(25, 96, 458, 213, h));
        EXPECT_EQ(page.title(), QString::fromUtf8(tab.pageTitle));
    }
}

TEST_F(ProfileWindowTest, PlacesEveryFieldOnItsPageGrid)
{
    // The height of a tab page, the same 213 that the frame test expects for all six pages.
    const int page = 213;
    // One row for each line edit in the window. Rows on a page are 32 apart, 145, 113, 81, 49 and
    // 17, and the height of 23 is common to all.
    const struct {
        const char* name;
        const char* tab;
        int x, y, width;
    } cases[] = {
        {"uinField", "Main", 112, 145, 104},          {"nickname", "Main", 112, 113, 104},
        {"lastName", "Main", 112, 81, 104},           {"publicEmail", "Main", 320, 145, 116},
        {"firstName", "Main", 320, 113, 116},         {"gender", "More", 112, 145, 104},
        {"birthDate", "More", 112, 113, 104},         {"spokenLanguage", "More", 320, 145, 116},
        {"homepage", "More", 112, 81, 336},           {"homeStreetAddress", "Home", 112, 145, 336},
        {"homeCity", "Home", 112, 113, 104},          {"homeState", "Home", 320, 113, 116},
        {"homePostalCode", "Home", 112, 81, 104},     {"homeCountry", "Home", 320, 81, 116},
        {"homePhone", "Home", 112, 49, 104},          {"homeCellular", "Home", 320, 49, 116},
        {"workCompany", "Work", 112, 145, 104},       {"workDivisionDepartment", "Work", 320, 145, 116},
        {"workPosition", "Work", 112, 113, 104},      {"workOccupation", "Work", 320, 113, 116},
        {"workCity", "Work", 112, 81, 104},           {"workCountry", "Work", 320, 81, 116},
        {"workHomepage", "Work", 112, 49, 336},       {"socialLinkedIn", "Social", 112, 145, 116},
        {"socialFacebook", "Social", 332, 145, 116},  {"socialXTwitter", "Social", 112, 113, 116},
        {"socialInstagram", "Social", 332, 113, 116}, {"socialTelegram", "Social", 112, 81, 116},
        {"socialPlanet", "Social", 332, 81, 116},     {"socialWhatsApp", "Social", 112, 49, 116},
        {"socialVK", "Social", 332, 49, 116},         {"socialTikTok", "Social", 112, 17, 116},
        {"socialFido", "Social", 332, 17, 116},       {"about", "About", 112, 145, 336},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit& edit = field(c.name);
        // Geometry is relative to the parent, so the frame below means something only once the
        // field is known to sit on the right page.
        EXPECT_EQ(edit.parentWidget()->objectName(), QStringLiteral("tabPage") + QString::fromUtf8(c.tab));
        EXPECT_EQ(edit.geometry(), test::topLeftFrame(c.x, c.y, c.width, 23, page));
    }
    // The table above has 34 rows as well. A new line edit breaks this count until it is given a
    // row, and the search covers nested children, so its page does not matter.
    EXPECT_EQ(window.findChildren<QLineEdit*>().size(), 34) << "33 profile fields and the UIN; no fax field";
    EXPECT_TRUE(field("uinField").isReadOnly());
    EXPECT_EQ(control<QLabel>(window, "loginEmailLabel").geometry(), test::topLeftFrame(12, 38, 420, 20, page));

    // Tabs count from 0 in the order Main, More, Home, Work, Social, About, so 4 is Social.
    window.selectTab(4);
    for (const char* tab : {"Main", "More", "Home", "Work", "Social", "About"}) {
        const bool social = QByteArray(tab) == "Social";
        // The window is not shown in this test, and isVisible() would be false for all pages.
        // isVisibleTo() asks whether the page would appear if the window did.
        EXPECT_EQ(control(window, (QByteArray("tabPage") + tab).constData()).isVisibleTo(&window), social) << tab;
        EXPECT_EQ(control<QPushButton>(window, (QByteArray("tab") + tab).constData()).isChecked(), social) << tab;
    }
}

TEST_F(ProfileWindowTest, FillsTheFieldsFromALoadedDocument)
{
    // A document is offered along with a state that has no account. It has to be ignored entirely,
    // down to the UIN field and the status line.
    window.update(ApplicationState(), profile(ownerUIN, 1));
    EXPECT_EQ(field("uinField").text(), QString()) << "signed out: nothing changes";
    EXPECT_EQ(status().text(), QStringLiteral("Profile not loaded."));

    // Signing in fills the UIN from the state alone, while the other fields wait for the document
    // and Save stays off.
    show(ownerUIN, std::nullopt);
    EXPECT_EQ(field("uinField").text(), QStringLiteral("100000"));
    EXPECT_EQ(status().text(), QStringLiteral("Loading profile\u2026"));
    EXPECT_FALSE(saveButton().isEnabled());

    show(ownerUIN, profile(ownerUIN, 1));
    EXPECT_EQ(field("nickname").text(), QStringLiteral("Nick 100000"));
    EXPECT_EQ(field("homeCity").text(), QStringLiteral("Springfield"));
    EXPECT_EQ(field("spokenLanguage").text(), QStringLiteral("en, de"));
    EXPECT_EQ(field("socialFido").text(), QStringLiteral("2:5020/1"));
    EXPECT_EQ(publication().currentText(), QStringLiteral("Contacts"));
    EXPECT_EQ(status().text(), QStringLiteral("Profile loaded. Publication: Contacts."));
    EXPECT_TRUE(saveButton().isEnabled());

    // A missing document means "Loading" only while nothing is loaded. Once a profile is in the
    // window, such an update leaves both the fields and the status as they were.
    show(ownerUIN, std::nullopt);
    EXPECT_EQ(field("nickname").text(), QStringLiteral("Nick 100000")) << "a state without a document keeps it";
    EXPECT_EQ(status().text(), QStringLiteral("Profile loaded. Publication: Contacts."));
}

// A single choice has to stand for a map of settings per field. It shows the common value when all
// entries agree; a mixture, such as public nickname with contacts-only about, falls back to
// "Unpublished", and so does an empty map.
TEST_F(ProfileWindowTest, ChoosesThePublicationFromThePrivacyMap)
{
    using Map = std::map<ProfileField, ProfileVisibility>;
    const struct {
        Map privacy;
        const char* shown;
    } cases[] = {
        {{}, "Unpublished"},
        {{{ProfileField::nickname, ProfileVisibility::public_}, {ProfileField::about, ProfileVisibility::public_}},
         "Public"},
        {{{ProfileField::nickname, ProfileVisibility::contacts}}, "Contacts"},
        {{{ProfileField::nickname, ProfileVisibility::private_}}, "Unpublished"},
        {{{ProfileField::nickname, ProfileVisibility::public_}, {ProfileField::about, ProfileVisibility::contacts}},
         "Unpublished"},
    };
    // Rising revisions make each document newer than the last, so no case depends on how the
    // window treats a repeated one.
    quint64 revision = 1;
    for (const auto& c : cases) {
        UserProfileDocument document = profile(ownerUIN, revision++);
        document.privacy = c.privacy;
        show(ownerUIN, document);
        EXPECT_EQ(publication().currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(status().text(), QStringLiteral("Profile loaded. Publication: %1.").arg(QString::fromUtf8(c.shown)));
    }
}

TEST_F(ProfileWindowTest, KeepsUnsavedEditsUntilANewRevisionArrives)
{
    show(ownerUIN, profile(ownerUIN, 1));
    edit("nickname", QStringLiteral("Edited"));
    choosePublication(0);
    EXPECT_TRUE(window.isDirty());
    // Any refill would replace this text with "Profile loaded. …", so the marker proves that the
    // next update left the window alone, not just that it arrived at the same values.
    status().setText(QStringLiteral("marker"));

    // The same revision while the window is dirty brings nothing new, and taking it would wipe out
    // the user's typing.
    show(ownerUIN, profile(ownerUIN, 1));
    EXPECT_EQ(field("nickname").text(), QStringLiteral("Edited"));
    EXPECT_EQ(publication().currentText(), QStringLiteral("Public"));
    EXPECT_EQ(status().text(), QStringLiteral("marker"));

    // A higher revision means the stored profile has changed, so it replaces the edits, the chosen
    // publication included, and clears the dirty mark.
    show(ownerUIN, profile(ownerUIN, 2));
    EXPECT_EQ(field("nickname").text(), QStringLiteral("Nick 100000"));
    EXPECT_EQ(publication().currentText(), QStringLiteral("Contacts"));
    EXPECT_FALSE(window.isDirty());

    // Clean: the same revision fills again.
    field("nickname").setText(QStringLiteral("not typed"));
    // The text was set without textEdited, so the window still counts as clean and revision 2 may
    // overwrite it although it was loaded before.
    show(ownerUIN, profile(ownerUIN, 2));
    EXPECT_EQ(field("nickname").text(), QStringLiteral("Nick 100000"));

    // Choosing a publication alone makes the window dirty too.
    choosePublication(2);
    show(ownerUIN, profile(ownerUIN, 2));
    EXPECT_EQ(publication().currentText(), QStringLiteral("Unpublished"));
}

TEST_F(ProfileWindowTest, SavesATrimmedCopyWithTheChosenPublication)
{
    show(ownerUIN, profile(ownerUIN, 7));
    // Set without the edited signal: the save has to read the text from the field and cannot
    // depend on a list of changes. The blanks and the tab have to be cut at both ends.
    field("nickname").setText(QStringLiteral("  Spaced \t"));
    choosePublication(0);
    saveButton().click();

    ASSERT_EQ(saves.size(), 1u);
    EXPECT_FALSE(saveButton().isEnabled());
    EXPECT_EQ(status().text(), QStringLiteral("Saving profile\u2026"));
    // Built anew from the same factory with only the nickname changed, so one comparison covers
    // all fields. The chosen publication travels as a separate argument, and the document's own
    // privacy map stays at contacts.
    UserProfileDocument expected = profile(ownerUIN, 7);
    expected.nickname = QStringLiteral("Spaced");
    EXPECT_EQ(saves[0].document, expected) << "fax, privacy, revision and UIN as loaded";
    EXPECT_EQ(saves[0].visibility, ProfileVisibility::public_);

    // The text is split at commas, each piece is trimmed and empty pieces are dropped. " , ,, "
    // gives four blank pieces and so an empty list, while "en,,fr" loses its middle piece and
    // gives two languages.
    const struct {
        const char* typed;
        QList<QString> saved;
    } languages[] = {
        {" , ,, ", {}},
        {"en,,fr", {QStringLiteral("en"), QStringLiteral("fr")}},
        {" en , de ", {QStringLiteral("en"), QStringLiteral("de")}},
    };
    for (const auto& c : languages) {
        SCOPED_TRACE(c.typed);
        field("spokenLanguage").setText(QString::fromUtf8(c.typed));
        // Called directly because the button is still disabled by the unanswered first save. Each
        // call adds another entry to saves, so back() is the one just made.
        window.save();
        EXPECT_EQ(saves.back().document.spokenLanguageIDs, c.saved);
    }

    // Listed in the order of the combo box entries, which ties "Unpublished" to private_.
    const ProfileVisibility visibilities[] = {ProfileVisibility::public_, ProfileVisibility::contacts,
                                              ProfileVisibility::private_};
    for (int index = 0; index < 3; ++index) {
        // No activated signal here, so the save has to take the publication from the current
        // index.
        publication().setCurrentIndex(index);
        window.save();
        EXPECT_EQ(saves.back().visibility, visibilities[index]);
    }
}

TEST_F(ProfileWindowTest, AfterASaveReloadsAndAfterAFailureKeepsTheEdits)
{
    show(ownerUIN, profile(ownerUIN, 1));
    edit("homeCity", QStringLiteral("Shelbyville"));
    saveButton().click();
    // The answer is scripted before the completion runs, because the alert will ask for it during
    // delivery.
    alerts.answer(alertFirstButtonReturn);
    saves.back().completion(StoreResult<void>::failure(ProfileOperationError::fieldTooLong()));
    test::deliverCompletions();
    ASSERT_EQ(alerts.recorded().size(), 1);
    const AlertRequest& alert = alerts.recorded()[0].request;
    EXPECT_EQ(alert.messageText, QStringLiteral("My Murvale Details"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("One or more profile fields exceed the supported length."));
    EXPECT_EQ(alert.buttonTitles, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(status().text(), QStringLiteral("One or more profile fields exceed the supported length."));
    // After a failure the window is ready for another try: Save is on again, the typed city and
    // the dirty mark remain, and no reload is requested that could overwrite them.
    EXPECT_TRUE(saveButton().isEnabled());
    EXPECT_TRUE(window.isDirty());
    EXPECT_EQ(field("homeCity").text(), QStringLiteral("Shelbyville"));
    EXPECT_TRUE(reloads.empty());

    saveButton().click();
    saves.back().completion(StoreResult<void>::success());
    test::deliverCompletions();
    EXPECT_EQ(status().text(), QStringLiteral("Profile update sent. Reloading\u2026"));
    EXPECT_TRUE(saveButton().isEnabled());
    EXPECT_FALSE(window.isDirty());
    // The window adopts the document it sent as soon as the save succeeds. The reload has been
    // requested but not answered, so the new city cannot have come from there.
    EXPECT_EQ(window.profileDocument()->homeCity, QStringLiteral("Shelbyville"));
    ASSERT_EQ(reloads.size(), 1u);
    // This reload was started by the window itself after the save. Its failure stays silent,
    // unlike that of a reload the user asked for, so the count remains at the one alert from the
    // failed save.
    reloads[0](StoreResult<void>::failure(test::otherFailure()));
    test::deliverCompletions();
    EXPECT_EQ(alerts.recorded().size(), 1) << "the reload after a save reports nothing";
}

TEST_F(ProfileWindowTest, RefusesToSaveBeforeALoadAndReportsAFailedReload)
{
    show(ownerUIN, std::nullopt);
    alerts.answer(alertFirstButtonReturn);
    // The button is disabled without a profile, so the method is called directly to reach its own
    // check.
    window.save();
    EXPECT_TRUE(saves.empty());
    ASSERT_EQ(alerts.recorded().size(), 1);
    EXPECT_EQ(alerts.recorded()[0].request.messageText, QStringLiteral("My Murvale Details"));
    EXPECT_EQ(alerts.recorded()[0].request.informativeText, QStringLiteral("Reload the profile before saving."));

    show(ownerUIN, profile(ownerUIN, 1));
    edit("nickname", QStringLiteral("typed"));
    control<QAbstractButton>(window, "reloadButton").click();
    // Pressing Reload gives up the edits at once, before any answer, so the document that arrives
    // next is free to replace them.
    EXPECT_FALSE(window.isDirty());
    EXPECT_EQ(status().text(), QStringLiteral("Loading profile\u2026"));
    ASSERT_EQ(reloads.size(), 1u);
    alerts.answer(alertFirstButtonReturn);
    // The error's own sentence is expected unchanged in both the alert and the status line,
    // whatever operation it was worded for.
    reloads[0](StoreResult<void>::failure(DirectoryOperationError::offline()));
    test::deliverCompletions();
    EXPECT_EQ(alerts.recorded().back().request.informativeText,
              QStringLiteral("Connect to the service before searching the Global Directory."));
    EXPECT_EQ(status().text(), QStringLiteral("Connect to the service before searching the Global Directory."));
}

TEST_F(ProfileWindowTest, EmptiesForAnotherAccountAndIgnoresThePreviousOnesDocumentAndSave)
{
    // Leaves the first account with a loaded document, an edit and an unanswered save, all three
    // of which must not reach the next account.
    show(ownerUIN, profile(ownerUIN, 3));
    edit("homeCity", QStringLiteral("Edited"));
    saveButton().click();
    ASSERT_EQ(saves.size(), 1u);

    // The store still holds the previous account's document when the next one signs in.
    show(otherUIN, profile(ownerUIN, 3));
    // The UIN comes from the state and not from the document, which still belongs to 100000. A
    // document with another UIN than the active one counts as no document.
    EXPECT_EQ(field("uinField").text(), QStringLiteral("100001"));
    for (const char* name : {"nickname", "firstName", "homeCity", "spokenLanguage", "socialFido"})
        EXPECT_EQ(field(name).text(), QString()) << name;
    EXPECT_FALSE(window.profileDocument().has_value());
    EXPECT_FALSE(window.isDirty());
    EXPECT_FALSE(saveButton().isEnabled());
    EXPECT_EQ(status().text(), QStringLiteral("Loading profile\u2026"));

    // The success belongs to the account that is gone. Taking it would install the old document,
    // request a reload and enable Save for the wrong account.
    saves[0].completion(StoreResult<void>::success());
    test::deliverCompletions();
    EXPECT_FALSE(window.profileDocument().has_value()) << "the earlier account's save came back too late";
    EXPECT_TRUE(reloads.empty());
    EXPECT_FALSE(saveButton().isEnabled());

    // Revision 1 is lower than the 3 loaded earlier, yet it fills the window: revisions are
    // comparable only within one account.
    show(otherUIN, profile(otherUIN, 1));
    EXPECT_EQ(field("nickname").text(), QStringLiteral("Nick 100001"));
    EXPECT_TRUE(saveButton().isEnabled());
}

} // namespace
} // namespace zav
