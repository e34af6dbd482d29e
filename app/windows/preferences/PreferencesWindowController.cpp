/*
 * Builds the preferences window and handles its navigation: which page shows, where the keyboard
 * focus goes and what Return and Escape do. The constructor creates the shared controls without
 * parents, then buildContent places them in a panel and adds the eight pages to a stack. A click
 * in the category list reaches select through categorySelectionChanged, while a call from code
 * passes syncList so that the list follows the page. m_selectedPage ties these paths together:
 * select sets it, and showWindow reads it to choose the focus.
 */
#include "app/windows/preferences/PreferencesWindowController.h"

#include "app/theme/ClassicListFrameView.h"
#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/theme/LegacyIconSet.h"
#include "app/windows/preferences/ElidingWrapLabel.h"
#include "app/windows/preferences/StartAtLogin.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/FrameGeometry.h"
#include "platform/graphics/SystemColors.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace zav {
namespace {

// The window has a fixed content height, 432, which turns the bottom-up frames used here into Qt's
// top-down coordinates.
constexpr int contentHeight = PreferencesWindowController::contentSize.height();

// Frames count y upwards from the bottom edge. The Settings label at y 401 with height 18
// therefore gets its top at 432 - 401 - 18 = 13. The widget's parent must cover the whole window,
// or the result is off by the parent's own position.
void placeInWindow(QWidget* widget, const QRectF& frame)
{
    widget->setGeometry(frameFromBottomLeft(frame, contentHeight));
}

// The box has no parent yet, so whoever lays out a page has to give it one.
ClassicOptionButton* makeCheckbox(const QString& objectName, const QString& title)
{
    auto* box = new ClassicOptionButton(title, ClassicOptionButton::OptionStyle::checkbox);
    box->setObjectName(objectName);
    return box;
}

QLabel* makeWrappingLabel(const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ClassicTheme::font());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The title stays empty here; buildContent sets the text and accessible name of the three bottom
// buttons.
ClassicSurfaceButton* makeTextButton(const QString& objectName)
{
    auto* button = new ClassicSurfaceButton(QString(), ClassicSurfaceButtonKind::text);
    button->setObjectName(objectName);
    button->setFont(ClassicTheme::font());
    return button;
}

} // namespace

PreferencesWindowController::PreferencesWindowController(MacPreferencesStore& preferencesStore)
    : PreferencesWindowController(preferencesStore, LegacyIconSet::shared().isComplete())
{
}

// The tray question is stored as a replaceable function, so updateTrayNote gets a fresh answer at
// each call rather than one remembered from construction.
PreferencesWindowController::PreferencesWindowController(MacPreferencesStore& preferencesStore,
                                                         bool legacySkinAvailable)
    : WindowBase(contentSize, QStringLiteral("Murvale Preferences"))
    , hasSystemTray([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    , m_preferencesStore(preferencesStore)
    , m_legacySkinAvailable(legacySkinAvailable)
{
    m_requireAuthorization =
        makeCheckbox(QStringLiteral("privacy.requireAuthorization"),
                     QStringLiteral("Require authorization before a user adds me"));
    m_contactsOnly = makeCheckbox(QStringLiteral("contactsOnly"),
                                  QStringLiteral("Accept messages only from users in my contact list"));
    m_hidePresence = makeCheckbox(QStringLiteral("hidePresence"),
                                  QStringLiteral("Hide my presence from users outside my contact list"));
    m_showMessageNotifications =
        makeCheckbox(QStringLiteral("showMessageNotifications"), QStringLiteral("Show message notifications"));

    m_skinSelector = new QComboBox;
    m_skinSelector->setObjectName(QStringLiteral("skinSelector"));

    m_accountSummary = makeWrappingLabel(QStringLiteral("accountSummary"), QString());
    m_sessionSummary = makeWrappingLabel(QStringLiteral("sessionSummary"), QString());
    // A long block list is cut with an ellipsis at the end of the label's last line.
    m_blockedSummary = new ElidingWrapLabel(QStringLiteral("No blocked users."));
    m_blockedSummary->setObjectName(QStringLiteral("blockedSummary"));
    m_blockedSummary->setFont(ClassicTheme::font());

    m_categoryList = new QListWidget;
    m_categoryList->setObjectName(QStringLiteral("categoryList"));
    m_pageTitle = new QLabel(QStringLiteral("General"));
    m_pageTitle->setObjectName(QStringLiteral("pageTitle"));
    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));

    m_applyButton = makeTextButton(QStringLiteral("applyButton"));
    m_cancelButton = makeTextButton(QStringLiteral("cancelButton"));
    m_restoreButton = makeTextButton(QStringLiteral("restoreButton"));
    m_manageBlockedButton = makeTextButton(QStringLiteral("manageBlockedButton"));
    m_deleteAccountButton = makeTextButton(QStringLiteral("deleteAccountButton"));
    m_requestNotificationButton = makeTextButton(QStringLiteral("requestNotificationButton"));

    m_saveStatus = makeWrappingLabel(QStringLiteral("saveStatus"), QString());

    // Must come last: it dereferences the controls created above, gives them their parents and
    // fills in their first values.
    buildContent();
}

void PreferencesWindowController::buildContent()
{
    auto* panel = new ClassicPanelView(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setPanelColor(ClassicTheme::panelColor());
    auto* layout = new QVBoxLayout(this);
    // With no margins the panel covers the whole window, so a frame given in window coordinates is
    // also right for a child of the panel.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    auto* settingsLabel = new QLabel(QStringLiteral("Settings"), panel);
    settingsLabel->setObjectName(QStringLiteral("settingsLabel"));
    settingsLabel->setTextFormat(Qt::PlainText);
    settingsLabel->setFont(ClassicTheme::font());
    placeInWindow(settingsLabel, {14, 401, 145, 18});

    // The category list sits in the bevelled list well.
    auto* well = new ClassicListFrameView(panel);
    well->setObjectName(QStringLiteral("categoryWell"));
    placeInWindow(well, {14, 52, 150, 345});
    m_categoryList->setParent(well);
    // These are Qt coordinates inside the well, not bottom-up window frames. The list leaves 2
    // pixels free on each side for the bevel: 2 + 146 + 2 = 150 across and 2 + 341 + 2 = 345 down.
    m_categoryList->setGeometry(2, 2, 146, 341);
    m_categoryList->setFrameShape(QFrame::NoFrame);
    m_categoryList->setFont(ClassicTheme::font());
    m_categoryList->setAccessibleName(QStringLiteral("Settings categories"));
    m_categoryList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_categoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_categoryList->setAttribute(Qt::WA_MacShowFocusRect, false);
    for (int row = 0; row < preferencesCategoryRows; ++row) {
        // Passing the list as parent appends the item, so its index equals the row that
        // pageOfCategoryRow maps back on a click. That function must return a page for every row
        // below preferencesCategoryRows, because the result is dereferenced unchecked.
        auto* item = new QListWidgetItem(title(*pageOfCategoryRow(row)), m_categoryList);
        item->setSizeHint(QSize(146, 24));
    }

    m_pageTitle->setParent(panel);
    m_pageTitle->setTextFormat(Qt::PlainText);
    m_pageTitle->setFont(ClassicTheme::boldFont());
    placeInWindow(m_pageTitle, {182, 401, 448, 18});

    m_tabs->setParent(panel);
    m_tabs->setAccessibleName(QStringLiteral("Preferences page"));
    // The stack shares its vertical span with the category well and its left edge, 182, with the
    // page title above it.
    placeInWindow(m_tabs, {182, 52, 448, 345});
    for (QWidget* page : {makeGeneralPage(), makeContactListPage(), makeStatusModePage(), makeConnectionsPage(),
                          makeEventsPage(), makeShortcutsPage(), makeSecurityPrivacyPage(), makeAccountPage()})
        m_tabs->addWidget(page);

    // Moves an already created button into the panel and labels it. Apply ends at 542 + 88 = 630,
    // which is also the right edge of the pages (182 + 448), and Cancel ends 8 pixels before Apply
    // begins.
    const auto bottomButton = [panel](ClassicSurfaceButton* button, const QString& text, const QString& accessible,
                                      const QRectF& frame) {
        button->setParent(panel);
        button->setText(text);
        button->setAccessibleName(accessible);
        placeInWindow(button, frame);
    };
    bottomButton(m_restoreButton, QStringLiteral("Restore Defaults"),
                 QStringLiteral("Restore defaults for selected preferences section"), {182, 13, 118, 25});
    bottomButton(m_cancelButton, QStringLiteral("Cancel"), QStringLiteral("Cancel preference changes"),
                 {446, 13, 88, 25});
    bottomButton(m_applyButton, QStringLiteral("Apply"), QStringLiteral("Apply preference changes"),
                 {542, 13, 88, 25});
    connect(m_restoreButton, &QAbstractButton::clicked, this, &PreferencesWindowController::restoreDefaults);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &PreferencesWindowController::cancelChanges);
    connect(m_applyButton, &QAbstractButton::clicked, this, &PreferencesWindowController::applyChanges);

    connect(m_categoryList, &QListWidget::itemSelectionChanged, this,
            &PreferencesWindowController::categorySelectionChanged);

    // Runs after the pages are built because it colours the labels it finds at that moment; a
    // label added later keeps its own colour until the next appearance change.
    recolourLabels();
    connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
            &PreferencesWindowController::recolourLabels);

    // The selection signal is already connected, so this runs categorySelectionChanged for row 0.
    // The explicit select that follows settles on the General page and its row, whatever row 0
    // maps to.
    m_categoryList->setCurrentRow(0);
    select(PreferencesPage::general, true);
    updateControlsFromDraft();
    updateRestoreButton();
}

void PreferencesWindowController::recolourLabels()
{
    const QColor text = SystemColors::label().resolved();
    // The search covers nested children too, so labels inside the pages are included. Any text
    // colour set on a single label is overwritten here. Changing a copy of each palette keeps its
    // other roles.
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
    QPalette listPalette = m_categoryList->palette();
    listPalette.setColor(QPalette::Base, ClassicTheme::listBackgroundColor().resolved());
    listPalette.setColor(QPalette::Text, text);
    m_categoryList->setPalette(listPalette);
}

// Pages are found by object name, which must equal rawValue(page), and not by their index in the
// stack. An unknown page leaves the selection, title and list as they were, since the check comes
// before any change.
void PreferencesWindowController::select(PreferencesPage page, bool syncList)
{
    QWidget* item = m_tabs->findChild<QWidget*>(rawValue(page), Qt::FindDirectChildrenOnly);
    if (!item)
        return;
    m_selectedPage = page;
    m_tabs->setCurrentWidget(item);
    m_pageTitle->setText(title(page));
    if (syncList) {
        // Without the blocker, moving the row would fire itemSelectionChanged, and
        // categorySelectionChanged would select again and pull the keyboard focus to the page.
        // Signals resume at the end of this block.
        const QSignalBlocker quiet(m_categoryList);
        m_categoryList->setCurrentRow(categoryRow(page), QItemSelectionModel::ClearAndSelect);
    }
    // Comes after m_selectedPage is set, so the button is updated for the new page and not the old
    // one.
    updateRestoreButton();
}

void PreferencesWindowController::categorySelectionChanged()
{
    const QList<QListWidgetItem*> selected = m_categoryList->selectedItems();
    // The signal also fires when the selection is cleared; the current page then stays.
    if (selected.isEmpty())
        return;
    const std::optional<PreferencesPage> page = pageOfCategoryRow(m_categoryList->row(selected.first()));
    if (!page)
        return;
    // The list already shows this row, so it isn't synchronised again.
    select(*page, false);
    firstResponder(*page)->setFocus(Qt::OtherFocusReason);
}

// Chooses the widget that gets the keyboard when a page opens. Pages without a case here leave it
// on the category list, so the arrow keys can go on to the next category.
QWidget* PreferencesWindowController::firstResponder(PreferencesPage page) const
{
    switch (page) {
    case PreferencesPage::events:
        return m_showMessageNotifications;
    case PreferencesPage::securityPrivacy:
        return m_manageBlockedButton;
    case PreferencesPage::account:
        return m_deleteAccountButton;
    default:
        return m_categoryList;
    }
}

void PreferencesWindowController::updateTrayNote()
{
    // The note shows only when the question can be asked and the answer is no. An empty function
    // hides the note; the test before the call is needed because calling an empty std::function
    // throws.
    m_noTrayNote->setVisible(hasSystemTray && !hasSystemTray());
}

void PreferencesWindowController::showWindow()
{
    // Refreshed before the window appears, as a tray may have come or gone while it was closed.
    updateTrayNote();
    showAndActivate();
    centerOnScreen();
    firstResponder(m_selectedPage)->setFocus(Qt::OtherFocusReason);
}

// This takes effect at once through its own dialog and is not part of the drafts, so Cancel does
// not undo it.
void PreferencesWindowController::openLoginItems()
{
    changeStartAtLogin(this, QCoreApplication::applicationFilePath());
}

void PreferencesWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return is used up even while Apply is disabled, so it goes no further and has no other
        // effect.
        if (m_applyButton->isEnabled())
            applyChanges();
        return;
    }
    // Escape does the same as the Cancel button, whichever page is shown.
    if (event->key() == Qt::Key_Escape) {
        cancelChanges();
        return;
    }
    WindowBase::keyPressEvent(event);
}

} // namespace zav

#include "moc_PreferencesWindowController.cpp"
