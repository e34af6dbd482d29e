#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class QPalette;

namespace zav {

// The light or dark look the program draws in. It follows the application palette unless
// an override is set (screenshots and pixel tests pin it so they render the same anywhere).
enum class Appearance {
    light,
    dark,
};

// Dark when the palette's window colour is darker than mid-grey.
Appearance appearanceOfPalette(const QPalette& palette);

// The override when one is set, else the appearance of the application palette.
Appearance currentAppearance();

// Setting or clearing the override tells every view to repaint (see AppearanceWatcher).
void setAppearanceOverride(std::optional<Appearance> appearance);
std::optional<Appearance> appearanceOverride();

// Reports every possible change of currentAppearance(): a new application palette or a new
// override. Views that draw with appearance-dependent colours repaint on it.
class AppearanceWatcher final : public QObject {
    Q_OBJECT
public:
    // The process-wide watcher; created on first use, on the main thread.
    static AppearanceWatcher& instance();

signals:
    void appearanceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceWatcher();
    void watchApplication();

    QPointer<QObject> m_watched;
    friend void setAppearanceOverride(std::optional<Appearance>);
};

} // namespace zav
