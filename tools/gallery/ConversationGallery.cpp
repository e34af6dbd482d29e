// The message window with a conversation of every kind of block, and its appearance editor.

#include "app/windows/conversation/AppearanceEditor.h"
#include "app/windows/conversation/ConversationStyle.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "tools/gallery/Gallery.h"

#include <QDateTime>

namespace zav::gallery {

namespace {

// Every gallery message has this UIN as its peer, and the window is opened on it, so the picture
// has a history to show. The second contact, bob, gets no messages.
constexpr quint64 anna = 200001;
constexpr quint64 bob = 200002;

// The id must differ between messages because the server id, and the attachment id when there is
// one, are built from it: "3" gives "server-3" and "att-3". The peer is anna in both directions;
// only the outgoing flag tells sent from received. The date is fixed, so the timestamps don't
// follow the day the gallery is run. Delivery defaults to delivered, and a message in another
// state has to say so.
ChatMessage galleryMessage(const QString& id, bool outgoing, const QString& text, int hour, int minute,
                           DeliveryState delivery = DeliveryState::recipientDelivered)
{
    ChatMessage message;
    message.id = id;
    message.serverID = QStringLiteral("server-") + id;
    message.peerUIN = anna;
    message.outgoing = outgoing;
    message.text = text;
    message.timestamp = Date::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(hour, minute)));
    message.delivery = delivery;
    return message;
}

// Works on its own copy of the message and returns that, so calls can be nested around
// galleryMessage. The message must already have its id, since the attachment id is derived from
// it. The duration is in milliseconds: the voice message's 65000 is 1 minute 5 seconds, and the
// file and the image pass 0.
ChatMessage withAttachment(ChatMessage message, AttachmentKind kind, const QString& filename, quint32 duration,
                           bool unavailable = false)
{
    AttachmentDescriptor attachment;
    attachment.id = QStringLiteral("att-") + message.id;
    attachment.kind = kind;
    attachment.filename = filename;
    attachment.durationMilliseconds = duration;
    attachment.unavailable = unavailable;
    message.attachment = attachment;
    return message;
}

ApplicationState galleryState()
{
    ApplicationState state;
    state.activeUIN = 100000;
    state.displayName = QStringLiteral("Morgan");
    Contact annaContact;
    annaContact.uin = anna;
    annaContact.displayName = QStringLiteral("Anna Karlsson");
    annaContact.localAlias = QStringLiteral("Anna");
    annaContact.presence = PresenceStatus::online;
    Contact bobContact;
    bobContact.uin = bob;
    // The angle brackets are deliberate test data: a view that took this name for rich text would
    // lose part of it as a tag. Bob also has no local alias, while Anna has both an alias and a
    // longer display name.
    bobContact.displayName = QStringLiteral("Bob <the builder>");
    bobContact.presence = PresenceStatus::away;
    state.contacts = {annaContact, bobContact};
    // Listed in time order, 11:58 to 12:07. Messages 4 and 5 have no text, only an attachment, and
    // the image in 5 is marked unavailable. Message 6 holds literal markup and a line break, which
    // should appear as typed, and is the one message accepted by the server but not yet delivered.
    state.conversations.setMessages(
        anna, {galleryMessage(QStringLiteral("1"), false, QStringLiteral("Hi! Are we still on for lunch?"), 11, 58),
               galleryMessage(QStringLiteral("2"), true, QStringLiteral("Yes — 12:30 at the usual place."), 12, 1),
               withAttachment(galleryMessage(QStringLiteral("3"), false, QStringLiteral("Here is the menu:"), 12, 3),
                              AttachmentKind::file, QStringLiteral("menu.pdf"), 0),
               withAttachment(galleryMessage(QStringLiteral("4"), false, {}, 12, 4), AttachmentKind::voice,
                              QStringLiteral("voice.m4a"), 65000),
               withAttachment(galleryMessage(QStringLiteral("5"), false, {}, 12, 5), AttachmentKind::image,
                              QStringLiteral("old-photo.png"), 0, true),
               galleryMessage(QStringLiteral("6"), true, QStringLiteral("<b>Great</b>, see you there!\nBring the map."),
                              12, 7, DeliveryState::serverAccepted)});
    return state;
}

QImage renderConversation(const ConversationAppearance& appearance, QSize size, bool withMenuBar = false)
{
    const ApplicationState state = galleryState();
    // The controller is built with bob and then opened on anna, the peer whose messages the state
    // holds. The state is declared first, so it outlives the controller.
    ConversationWindowController controller(bob);
    controller.open(anna, state);
    controller.apply(appearance);
    controller.window()->resize(size);
    // The bar is added after the resize because the window grows by its height: the requested size
    // stays that of the content. A resize after it would set the size over again.
    if (withMenuBar)
        addMainMenuBar(*controller.window());
    return renderShownWindow(*controller.window());
}

} // namespace

// Only registers the pages; each lambda builds its own state and window when the page is rendered.
// The names become file names, so they have to be unique across all areas.
void addConversationPages(Gallery& gallery)
{
    gallery.add(QStringLiteral("conversation-window"), [] {
        return renderConversation(defaultConversationAppearance(), ConversationWindow::initialContentSize);
    });
    gallery.add(QStringLiteral("conversation-window-menu-bar"), [] {
        return renderConversation(defaultConversationAppearance(), ConversationWindow::initialContentSize, true);
    });
    gallery.add(QStringLiteral("conversation-window-minimum"), [] {
        return renderConversation(defaultConversationAppearance(), ConversationWindow::minimumContentSize);
    });
    gallery.add(QStringLiteral("conversation-window-custom-appearance"), [] {
        // Starts from the defaults, so fields not set here keep their default values. The font
        // size is in tenths, 130 being 13, and the colours are written as 0xRRGGBB. All six
        // colours differ, so one applied in the wrong place shows in the picture.
        ConversationAppearance appearance = defaultConversationAppearance();
        appearance.preferredFont = QStringLiteral("Liberation Serif");
        appearance.fontSizeTenths = 130;
        appearance.incomingTextRGB = 0x7A1F1F;
        appearance.outgoingTextRGB = 0x0B5D1E;
        appearance.incomingBackgroundRGB = 0xFFF1D6;
        appearance.outgoingBackgroundRGB = 0xE3F6E8;
        appearance.historyBackgroundRGB = 0xF4F4F4;
        appearance.composerBackgroundRGB = 0xFFFCEB;
        return renderConversation(appearance, ConversationWindow::initialContentSize);
    });
    gallery.add(QStringLiteral("conversation-appearance-editor"), [] {
        AppearanceForm form(defaultConversationAppearance());
        return renderShownWindow(form);
    });
}

} // namespace zav::gallery
