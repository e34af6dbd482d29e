#pragma once

#include "app/shell/MacStatusItemPresentation.h"
#include "app/shell/UserNotification.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

class QMenu;

namespace zav {

// The presence icon for a name lookup in the current icon set: a null image when the set
// has no such icon.
using PresenceImageSource = std::function<QImage(PresenceStatus presence, bool legacy)>;

// "Murvale — Away, 12 unread": the status item's tooltip and accessibility label.
QString statusLabel(PresenceStatus presence, qint64 unreadCount);

// The 16 × 16 icon of a presence in a skin: the legacy icon when the skin asks for it, else
// the standard one, else the application's icon; a null image when none can be had.
QImage statusImage(const PresenceImageSource& images, PresenceStatus presence, MacVisualSkin skin);

// The tray's stand-in for a menu-bar status item: the presence icon with the unread count
// drawn into it, the label as tooltip, and the status menu. The model (title, label, image
// position) is what the item would show beside its icon; tests read it.
class StatusItem : public QObject {
    Q_OBJECT

public:
    enum class ImagePosition { imageOnly, imageLeading };

    StatusItem(PresenceImageSource images, QMenu* menu, QObject* parent = nullptr);

    void apply(const MacStatusItemPresentation& presentation);
    // Shows a notification in the tray icon's message balloon.
    void showMessage(const UserNotification& notification);

    const MacStatusItemPresentation& presentation() const { return m_presentation; }
    // The unread count in decimal when there is one, else empty.
    const QString& title() const { return m_title; }
    const QString& toolTip() const { return m_toolTip; }
    ImagePosition imagePosition() const { return m_title.isEmpty() ? ImagePosition::imageOnly : ImagePosition::imageLeading; }
    // The presence icon alone, 16 × 16; null when there is none.
    const QImage& image() const { return m_image; }
    // What the tray shows: the icon at double size with the count drawn into its corner.
    const QImage& trayImage() const { return m_trayImage; }
    // The notification the balloon showed last, if any.
    const std::optional<UserNotification>& lastMessage() const { return m_lastMessage; }

    const PresenceImageSource& images() const { return m_images; }
    QSystemTrayIcon& trayIcon() { return m_trayIcon; }

signals:
    // The user clicked the tray icon itself (not its context menu).
    void clicked();

private:
    PresenceImageSource m_images;
    QSystemTrayIcon m_trayIcon;
    MacStatusItemPresentation m_presentation;
    QString m_title;
    QString m_toolTip;
    QImage m_image;
    QImage m_trayImage;
    std::optional<UserNotification> m_lastMessage;
};

} // namespace zav
