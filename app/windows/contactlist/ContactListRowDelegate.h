#pragma once

#include <QStyledItemDelegate>

#include <memory>

namespace zav {

class ContactListModel;
class UnreadMessageIndicatorView;
struct ContactRowPresentation;

// Draws every row of the contact table: the row view's tint and selection, then either the
// group header button or the contact cell (presence icon, unread mark, name, badges).
class ContactListRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ContactListRowDelegate(const ContactListModel& model, QObject* parent = nullptr);
    ~ContactListRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The width the name needs: its text plus the label's padding.
    static qreal nameTextWidth(const ContactRowPresentation& shown);

private:
    void paintContact(QPainter& painter, const QRectF& rect, const ContactRowPresentation& shown,
                      bool selected) const;

    const ContactListModel& m_model;
    // Drawn into each row rather than placed in it: one serves every row.
    std::unique_ptr<UnreadMessageIndicatorView> m_unreadMark;
};

} // namespace zav
