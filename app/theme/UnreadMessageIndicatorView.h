#pragma once

#include <QWidget>

namespace zav {

// Shows that a contact has unread messages: the legacy message icon in the legacy skin,
// otherwise a drawn yellow envelope.
class UnreadMessageIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit UnreadMessageIndicatorView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zav
